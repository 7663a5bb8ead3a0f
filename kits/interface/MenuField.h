#ifndef LUMO_MENU_FIELD_H
#define LUMO_MENU_FIELD_H

// A label at the left and, right of the divider, a pop-up button that opens
// the menu below itself and shows the marked item's label.

#include <string>

#include <View.h>

class BMenu;
class BMenuBar;

class BMenuField : public BView {
public:
	// The field owns the menu.
	BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BMenuField();

	void SetLabel(const char* label);
	const char* Label() const;

	void SetDivider(float xCoordinate);
	float Divider() const;

	BMenu* Menu() const;
	BMenuBar* MenuBar() const;

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;

	void Draw(BRect updateRect) override;
	void AttachedToWindow() override;
	void FrameResized(float width, float height) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;

private:
	void LayoutBar();

	std::string fLabel;
	BMenu* fMenu;
	BMenuBar* fBar;
	float fDivider;
	bool fEnabled = true;
};

#endif
