#pragma once

class QComboBox;

// Makes an editable combo box's selected item follow its text the way its completion does: an
// empty text selects no item (index -1); a text that completes to an item (the first whose text
// begins with it, letter case ignored) selects that item; a text that completes to none keeps
// the selection as it was. The text itself, its cursor and its selection are left as typed.
void MakeSelectionFollowText(QComboBox& box);
