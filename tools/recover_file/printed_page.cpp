// The headless driver's page controls: printed statuses and in-memory lists.
#include "tools/recover_file/printed_page.h"

#include <cstdio>

// Only a printing control writes the text out, flushing each line so statuses appear at once even
// through a pipe.
void PrintedControl::SetWindowText(const std::string& text)
{
    m_text = text;
    if (m_print) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
}

int MemoryListView::InsertItem(int index, const std::string& text, int imageIndex)
{
    // An index outside 0..count, e.g. 5 with 3 items, appends at 3, the index returned.
    if (index < 0 || index > GetItemCount())
        index = GetItemCount();
    m_items.insert(m_items.begin() + index, Item{text, imageIndex});
    return index;
}
