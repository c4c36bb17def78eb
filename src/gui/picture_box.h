#pragma once
// A label that shows encoded picture bytes scaled into its area, keeping the picture's proportions; it may also
// hold other controls, as the statistics bar does.
#include <QLabel>
#include <QPixmap>

#include <string>

namespace velmora {

class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    // Empty or undecodable bytes clear the picture.
    void set_bytes(const std::string& bytes);
    bool has_picture() const { return !original_.isNull(); }
    // For drawn pictures such as a QR code: shown at their own size when they fit, else scaled down without
    // smoothing, so no edge turns grey.
    void set_crisp(bool crisp);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rescale();
    std::string bytes_;
    QPixmap original_;
    bool crisp_ = false;
};

// A label that reports clicks.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace velmora
