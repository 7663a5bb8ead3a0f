#ifndef LUMO_POSE_VIEW_H
#define LUMO_POSE_VIEW_H

// Kit-internal: the file panel's list of entries, one row each with its
// name, size and modification date; folders carry a folder mark. A click
// selects, Shift extends to a range and Ctrl toggles (with multiple
// selection), a double click opens; Up and Down move the selection.

#include <Entry.h>
#include <View.h>

#include <string>
#include <vector>

struct PoseEntry {
	entry_ref ref;
	std::string name;
	bool directory = false;
	off_t size = 0;
	time_t modified = 0;
	bool selected = false;
};

class PoseView : public BView {
public:
	static constexpr float kRowHeight = 18;
	static constexpr float kContentWidth = 520;

	// The window hears about selections and openings through messages:
	// `selectionMessage` when the selection changed, `openMessage` with
	// "index" on a double click or Enter.
	PoseView(BRect frame, uint32 selectionCode, uint32 openCode);

	void SetEntries(std::vector<PoseEntry> entries);
	const std::vector<PoseEntry>& Entries() const { return fEntries; }
	std::vector<int32> Selection() const;
	void SetMultipleSelection(bool multiple) { fMultiple = multiple; }
	void Select(int32 index, bool extend = false, bool toggle = false);
	void DeselectAll();
	// The row at a point in the view's coordinates, or -1.
	int32 IndexAt(BPoint where) const;
	BRect RowFrame(int32 index) const;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void FrameResized(float width, float height) override;
	void AttachedToWindow() override;
	void MakeFocus(bool focus = true) override;

private:
	void _UpdateScrollBars();
	void _ScrollToShow(int32 index);
	void _Notify(uint32 code, int32 index = -1);

	std::vector<PoseEntry> fEntries;
	uint32 fSelectionCode;
	uint32 fOpenCode;
	int32 fAnchor = -1;
	int32 fLastClicked = -1;
	bool fMultiple = false;
};

#endif
