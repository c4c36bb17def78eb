/*
 * Shows short-lived notices over the main window. NoticeHost::show_notice builds a NoticeWidget at
 * the start height and springs it down to a slot chosen from the count of notices on screen. When
 * the spring ends, hold_then_fade waits for the kind's hold time, and fade_out glides the notice
 * back up while fading it, then deletes it. The fading_ flag lets a notice begin fading only once,
 * whether by a click or by its timer, so visible_ is lowered at most once for each notice.
 */
#include "gui/notice.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSvgRenderer>
#include <QPainter>
#include <QTimer>

#include "app/notice_layout.h"

namespace velmora {

namespace {

// Drawn at 32 logical pixels on a pixmap of 32 times the screen scale, so a scale of 2 gives 64 by
// 64 device pixels and the icon stays sharp; the transparent fill keeps the unpainted corners
// clear.
QPixmap icon_pixmap(NoticeIcon icon, qreal scale) {
    const QString path = icon == NoticeIcon::Tick ? QStringLiteral(":/tick.svg") : QStringLiteral(":/cross.svg");
    QSvgRenderer renderer(path);
    QPixmap pixmap(QSize(32, 32) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, 32, 32));
    return pixmap;
}

}  // namespace

NoticeWidget::NoticeWidget(QWidget* window, const QString& text, const QString& kind, const QWidget* style_template)
    : QFrame(window), text_(text) {
    setObjectName("notice");
    // Pointer events reach it: resting on a notice keeps it, a click sends it away.
    setAttribute(Qt::WA_Hover);
    if (style_template) setFont(style_template->font());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(10);
    // The kind picks the icon; a kind that maps to none leaves the text alone in the row and
    // has_icon_ false.
    const NoticeIcon icon = notice_icon(kind.toStdString());
    if (icon != NoticeIcon::None) {
        auto* picture = new QLabel(this);
        picture->setObjectName("notice_icon");
        picture->setFixedSize(32, 32);
        picture->setPixmap(icon_pixmap(icon, window->devicePixelRatioF()));
        layout->addWidget(picture);
        has_icon_ = true;
    }
    auto* label = new QLabel(text, this);
    label->setObjectName("notice_text");
    label->setWordWrap(true);
    // Stretch 1 gives the text all the width the icon does not take, and wrapping lets long text
    // break within the notice's height.
    layout->addWidget(label, 1);
}

void NoticeWidget::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
    emit clicked();
}

NoticeHost::NoticeHost(QWidget* window, QWidget* style_template)
    : QObject(window), window_(window), template_(style_template) {}

void NoticeHost::show_notice(const QString& text, const QString& kind) {
    auto* notice = new NoticeWidget(window_, text, kind, template_);
    const int left = notice_left(window_->width());
    const int start = notice_start_top(window_->height());
    notice->setGeometry(left, start, notice_width(text.toStdString()), notice_height);
    // The slot comes from how many notices are on screen before this one, so notices shown in a
    // row get indices 0, 1, 2 and so on.
    notice->target_top_ = notice_target_top(visible_, window_->height());
    ++visible_;
    notice->show();
    notice->raise();

    auto* spring = new QPropertyAnimation(notice, "pos", notice);
    spring->setDuration(spring_ms);
    spring->setEasingCurve(QEasingCurve::OutBack);
    spring->setStartValue(QPoint(left, start));
    spring->setEndValue(QPoint(left, notice->target_top_));
    const int hold = notice_hold_ms(kind.toStdString());
    // The hold starts only once the spring has settled; with the notice as context the call is
    // dropped if it is gone, and a hold of zero or less leaves the notice up until it is clicked.
    connect(spring, &QPropertyAnimation::finished, notice, [this, notice, hold] {
        if (hold > 0) hold_then_fade(notice, hold);
    });
    spring->start(QAbstractAnimation::DeleteWhenStopped);
    connect(notice, &NoticeWidget::clicked, this, [this, notice] {
        if (!notice->fading_) fade_out(notice);
    });
}

void NoticeHost::hold_then_fade(NoticeWidget* notice, int hold_ms) {
    // With the notice as context, the timer dies with it; a notice already fading is left alone,
    // and while hovered it checks again every 500 ms.
    QTimer::singleShot(hold_ms, notice, [this, notice] {
        if (notice->fading_) return;
        if (notice->underMouse()) {
            hold_then_fade(notice, 500);
            return;
        }
        fade_out(notice);
    });
}

void NoticeHost::fade_out(NoticeWidget* notice) {
    notice->fading_ = true;
    auto* opacity = new QGraphicsOpacityEffect(notice);
    opacity->setOpacity(1.0);
    notice->setGraphicsEffect(opacity);

    auto* glide = new QParallelAnimationGroup(notice);
    auto* move = new QPropertyAnimation(notice, "pos", glide);
    move->setDuration(glide_ms);
    move->setEasingCurve(QEasingCurve::OutCirc);
    move->setStartValue(notice->pos());
    move->setEndValue(QPoint(notice->x(), notice_start_top(window_->height())));
    auto* fade = new QPropertyAnimation(opacity, "opacity", glide);
    fade->setDuration(glide_ms);
    fade->setEasingCurve(QEasingCurve::OutCirc);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    glide->addAnimation(move);
    glide->addAnimation(fade);
    connect(glide, &QParallelAnimationGroup::finished, notice, &QObject::deleteLater);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
    // Counted off as the glide starts, so a notice shown meanwhile is placed as if this one were
    // gone; the notice, its opacity effect and the group go when the glide finishes.
    --visible_;
}

}  // namespace velmora
