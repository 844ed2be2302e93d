#pragma once

class QLabel;

namespace platform::widgets {

// A screen reader names a field by its accessible name. A label's buddy gets the label's text
// (without its mnemonic and a closing colon) as its name, and so do the text fields that take
// the focus for it: its focus proxy (a date edit's line) and the text fields inside it (a
// picker's shown value). A name set otherwise is kept; one given here follows the label.
void nameByLabel(QLabel& label);

// Names every label's buddy as each label is shown, in every window: a card's fields are paired
// with their labels in many places (form rows, the register toolkit, the cards of their own), and
// are named here once. Called once by the program; again it does nothing.
void installFieldNames();

} // namespace platform::widgets
