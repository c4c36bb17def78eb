/*
 * Decodes picture bytes once into original_ and redraws a scaled copy from it whenever the bytes,
 * the crisp mode or the size change.
 */
#include "gui/picture_box.h"

#include <QMouseEvent>

namespace velmora {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // A tiny minimum lets layouts shrink the label below the picture's size; the picture property
    // selects its style sheet rule.
    setMinimumSize(1, 1);
    setProperty("picture", true);
}

void PictureBox::set_bytes(const std::string& bytes) {
    // Unchanged bytes skip the decode and the redraw.
    if (bytes == bytes_) return;
    bytes_ = bytes;
    original_ = QPixmap();
    if (!bytes.empty())
        original_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
    rescale();
}

void PictureBox::set_crisp(bool crisp) {
    crisp_ = crisp;
    rescale();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    rescale();
}

void PictureBox::rescale() {
    if (original_.isNull()) {
        clear();
        return;
    }
    const QSize area = contentsRect().size();
    if (crisp_) {
        const QSize size = original_.size();
        // A 25 by 25 code in a 100 by 100 area stays 25 by 25; a 200 by 200 one there is cut down
        // to 100 by 100.
        setPixmap(size.width() <= area.width() && size.height() <= area.height()
                      ? original_
                      : original_.scaled(area, Qt::KeepAspectRatio, Qt::FastTransformation));
        return;
    }
    setPixmap(original_.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Only a left release inside the label counts, so dragging off before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace velmora
