#pragma once

// What a widget's own painting draws as text, read from its paint calls rather than its pixels:
// the text an item view elides, or replaces, is the text recorded here.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

struct DrawnText {
    QPointF at; // the start of its baseline, in the widget's coordinates
    QString text;
};

// A paint device that keeps the texts drawn on it and draws nothing else.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size)
        : m_size(size)
    {
    }
    ~TextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<DrawnText>& texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine {
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & QPaintEngine::DirtyTransform)
                transform = state.transform();
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            texts.push_back({ transform.map(p), item.text() });
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { }
        void drawPath(const QPainterPath&) override { }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override { }
        void drawRects(const QRectF*, int) override { }
        void drawRects(const QRect*, int) override { }
        void drawLines(const QLineF*, int) override { }
        void drawLines(const QLine*, int) override { }
        void drawEllipse(const QRectF&) override { }
        void drawPoints(const QPointF*, int) override { }
        Type type() const override { return QPaintEngine::User; }

        QTransform transform;
        std::vector<DrawnText> texts;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// Every text the widget draws when it paints itself whole.
inline std::vector<DrawnText> drawnTexts(QWidget& widget)
{
    TextRecorder recorder(widget.size());
    widget.render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    return recorder.texts();
}

// The texts drawn within the rectangle, as a reader reads them: the runs of one baseline joined
// left to right, the lines top to bottom with a blank between them.
inline QString textIn(const std::vector<DrawnText>& drawn, const QRect& rect)
{
    std::vector<DrawnText> inside;
    for (const DrawnText& t : drawn)
        if (rect.contains(t.at.toPoint()))
            inside.push_back(t);
    std::sort(inside.begin(), inside.end(), [](const DrawnText& a, const DrawnText& b) {
        return std::round(a.at.y()) != std::round(b.at.y()) ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QString read;
    for (size_t i = 0; i < inside.size(); ++i) {
        if (i > 0 && std::round(inside[i].at.y()) != std::round(inside[i - 1].at.y()))
            read += u' ';
        read += inside[i].text;
    }
    return read;
}
