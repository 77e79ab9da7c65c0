#pragma once

class QWidget;

namespace vcl {

// Tells screen readers that a control's description (QAccessible::Description)
// is new, even when its text is the same as before: one that presents the
// focused control's new description (Orca, NVDA) speaks it, the focus staying
// where it is. Nothing when no screen reader is listening.
void TellDescriptionChanged(QWidget *control);

} // namespace vcl
