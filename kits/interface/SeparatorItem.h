#ifndef LUMO_SEPARATOR_ITEM_H
#define LUMO_SEPARATOR_ITEM_H

// A thin line between groups of items; it is never selected or invoked.

#include <MenuItem.h>

class BSeparatorItem : public BMenuItem {
public:
	BSeparatorItem();
	virtual ~BSeparatorItem();

	void SetEnabled(bool enabled) override;

protected:
	void GetContentSize(float* width, float* height) override;
	void Draw() override;
};

#endif
