// Test doubles of the page's controls that record every call, in order.
#include "tests/automation/recording_controls.h"

// Keeps the pointer without taking ownership, so a test can compare it with its own list; every
// call is logged, so repeated calls stay visible.
void RecordingListView::SetImageList(ImageList* images)
{
    imageList = images;
    calls.push_back("SetImageList");
}

int RecordingListView::GetItemCount()
{
    return static_cast<int>(items.size());
}

int RecordingListView::InsertItem(int index, const std::string& text, int imageIndex)
{
    // The index is logged as asked, before clamping. Any index below 0 or past the end appends:
    // with two items, InsertItem(-1, ...) inserts at 2 and returns 2.
    calls.push_back("InsertItem(" + std::to_string(index) + "," + text + "," + std::to_string(imageIndex) + ")");
    if (index < 0 || index > GetItemCount())
        index = GetItemCount();
    items.insert(items.begin() + index, Item{text, imageIndex});
    return index;
}

bool RecordingListView::EnsureVisible(int index, bool partialOK)
{
    // Logged with partialOK as 1 or 0; it always reports success and checks no index.
    calls.push_back("EnsureVisible(" + std::to_string(index) + "," + (partialOK ? "1" : "0") + ")");
    return true;
}

void RecordingProgress::SetRange32(int lower, int upper)
{
    calls.push_back("range " + std::to_string(lower) + "-" + std::to_string(upper));
}

void RecordingProgress::SetPos(int position)
{
    calls.push_back("pos " + std::to_string(position));
}

void RecordingProgress::ShowWindow(bool show)
{
    calls.push_back(std::string("show ") + (show ? "1" : "0"));
}
