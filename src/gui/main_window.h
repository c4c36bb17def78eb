#pragma once
// The main window: the title bar and the four pages with every control of the controls table, mirrored from the
// form. It holds no behaviour: user actions go to the window's event handlers in the core.
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

#include "app/form.h"
#include "gui/control_widgets.h"
#include "gui/form_binder.h"
#include "gui/notice.h"

namespace velmora {

class Core;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int window_width = 915;
    static constexpr int window_height = 577;
    static constexpr int minimum_width = 760;
    static constexpr int minimum_height = 500;

    explicit MainWindow(Core& core, QWidget* parent = nullptr);

    FormBinder& binder() { return *binder_; }
    NoticeHost& notices() { return *notices_; }
    const ControlWidgets& controls() const { return controls_; }
    // A page of either tab control by its title ("下载管理" ... "程序设置", "设置" ... "关于").
    QWidget* page(const std::string& title) const;
    // Whether the program has an icon in the tray: without one, the close and minimise buttons minimise the window
    // instead of hiding it, and 隐藏到托盘 says why it has no effect.
    void set_tray(bool present);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build_title_bar(QVBoxLayout* frame);
    void connect_keys();
    void build_downloads();
    void build_details();
    void build_library();
    void build_settings();
    void build_subscriptions();
    QWidget* w(const std::string& name) const;

    Core& core_;
    FormBinder* binder_;
    ControlWidgets controls_;
    NoticeHost* notices_ = nullptr;
    bool tray_ = false;
};

}  // namespace velmora
