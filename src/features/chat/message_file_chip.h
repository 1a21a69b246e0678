#pragma once

// The attachment row of a file message inside a bubble: a rounded, lightly tinted row with an
// attachment icon and the file name; when the file can be downloaded, an open icon at the end
// (a spinner while it is being opened). Painted by the bubble delegate; no widget of its own.

#include <QRectF>
#include <QString>

class QPainter;

namespace taliro::chat {

inline const QString kOpenAttachmentTip = QStringLiteral("打开附件");

class MessageFileChip
{
public:
    static constexpr int kHeight = 36;

    MessageFileChip(QString label, bool openable, bool opening)
        : m_label(std::move(label)), m_openable(openable), m_opening(opening)
    { }

    qreal measure() const { return kHeight; }
    void paint(QPainter& painter, const QRectF& box) const;
    // The whole row opens the file, when it can be opened.
    bool hit(const QRectF& box, const QPointF& pos) const
    {
        return m_openable && !m_opening
            && QRectF(box.left(), box.top(), box.width(), kHeight).contains(pos);
    }

private:
    QString m_label;
    bool m_openable;
    bool m_opening;
};

}  // namespace taliro::chat
