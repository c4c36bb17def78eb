#pragma once
// Slide-in notices over the top of the main window: each springs down to its place, holds, then glides back up
// while fading out and is gone. Notices on their way stack 60 pixels apart.
#include <QFrame>
#include <QObject>
#include <QPointer>

#include <string>

namespace velmora {

class NoticeWidget : public QFrame {
    Q_OBJECT
public:
    NoticeWidget(QWidget* window, const QString& text, const QString& kind, const QWidget* style_template);
    int target_top() const { return target_top_; }
    bool has_icon() const { return has_icon_; }
    QString text() const { return text_; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class NoticeHost;
    int target_top_ = 0;
    bool has_icon_ = false;
    bool fading_ = false;
    QString text_;
};

class NoticeHost : public QObject {
    Q_OBJECT
public:
    static constexpr int spring_ms = 400;
    static constexpr int glide_ms = 320;

    // The template gives the notices their look; it is never shown itself.
    NoticeHost(QWidget* window, QWidget* style_template);
    // GUI thread; QtDesktop brings calls from other threads here.
    void show_notice(const QString& text, const QString& kind);
    int visible_count() const { return visible_; }

private:
    // Glides it away once held for hold_ms; while the pointer rests on it, it waits for the pointer to leave.
    void hold_then_fade(NoticeWidget* notice, int hold_ms);
    void fade_out(NoticeWidget* notice);

    QWidget* window_;
    QPointer<QWidget> template_;
    int visible_ = 0;
};

}  // namespace velmora
