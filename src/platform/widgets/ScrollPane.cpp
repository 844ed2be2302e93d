/*
 * A scroll area that derives its size hints from its content, adding the frame and always the
 * vertical bar's width, so that the bar's appearance takes no width from the content.
 */
#include "platform/widgets/ScrollPane.h"

#include <QScrollBar>
#include <QStyle>

namespace platform::widgets {

namespace {

// Rows of the content seen at the least: the pane squeezes no further.
constexpr int LeastRows = 4;

} // namespace

ScrollPane::ScrollPane(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
}

QSize ScrollPane::sizeHint() const
{
    const QSize content = widget() ? widget()->sizeHint() : QSize();
    const int frame = 2 * frameWidth();
    return { content.width() + frame + verticalScrollBar()->sizeHint().width(), content.height() + frame };
}

QSize ScrollPane::minimumSizeHint() const
{
    const QSize content = widget() ? widget()->minimumSizeHint() : QSize();
    const int frame = 2 * frameWidth();
    // Only the height gives way: at a line height of 16, a minimum of 300 becomes 64 and one of 40
    // stays 40.
    return { content.width() + frame + verticalScrollBar()->sizeHint().width(),
        std::min(content.height(), LeastRows * fontMetrics().height()) + frame };
}

} // namespace platform::widgets
