/*
 * Lays out the main window from the control widgets made for the form, found by name through w():
 * a title bar bound to window_frame, then each main tab's page and each settings tab's page.
 * controls_ must be filled before any build step looks a widget up, and the build steps rely on
 * fixed tab indices. Dropped or pasted text goes to take_link, and Enter in certain boxes clicks a
 * button through the core's actions. What closing and minimising do depends on tray_, which
 * set_tray keeps.
 */
#include "app/control_names.h"
#include "gui/main_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "app/controls.h"
#include "app/core.h"
#include "app/link_intake.h"
#include "app/shutdown.h"
#include "gui/picture_box.h"
#include "gui/scheme_style.h"

// The pictures live in a static library, whose resources are not registered on their own.
static void load_resources() { Q_INIT_RESOURCE(resources); }

namespace velmora {

namespace {

// Casts without checking, so tabs must be a QTabWidget whose page at index already exists.
QWidget* tab_page(QWidget* tabs, int index) { return static_cast<QTabWidget*>(tabs)->widget(index); }

// Takes a whole number of a range and nothing else: not even a number that typing could never bring back
// into the range ("99" for 1 to 10), as QIntValidator lets through.
class RangeValidator : public QValidator {
  public:
    RangeValidator(int lowest, int highest, QObject* parent) : QValidator(parent), lowest_(lowest), highest_(highest) {}
    // Empty text is Intermediate so the box can be cleared while typing. Otherwise the text must
    // be all digits (no sign or spaces), parse as an int and lie in range. Example for 1 to 10:
    // "7" is Acceptable, while "0", "11" and "-3" are Invalid, so the box never holds them. A
    // number too long for an int fails toInt and is Invalid too.
    State validate(QString& text, int&) const override {
        if (text.isEmpty()) return Intermediate;
        bool number = false;
        const int value = text.toInt(&number);
        const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
        return digits && number && value >= lowest_ && value <= highest_ ? Acceptable : Invalid;
    }

  private:
    int lowest_;
    int highest_;
};

// The text a drag carries: its first address, else its plain text.
QString dropped_text(const QMimeData* data) {
    // A drag with addresses gives its first address untrimmed, else its plain text trimmed. It
    // gives empty text when there is neither, which both drag handlers treat as nothing to take.
    if (data->hasUrls() && !data->urls().isEmpty()) return data->urls().first().toString();
    return data->hasText() ? data->text().trimmed() : QString();
}

// Builds an 8 px spaced row in the given order; a null entry becomes a stretch that pushes the
// widgets after it to the right end.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(8);
    for (QWidget* widget : widgets) {
        if (widget)
            layout->addWidget(widget);
        else
            layout->addStretch(1);
    }
    return layout;
}

}  // namespace

// binder_ is created in the initialiser list as a child of the window, so it exists before any
// binding below and goes with the window, whose destruction unobserves the form.
MainWindow::MainWindow(Core& core, QWidget* parent)
    : QWidget(parent), core_(core), binder_(new FormBinder(core.form, core.actions, this)) {
    Form& form = core.form;
    load_resources();
    setObjectName("velmora_root");
    setWindowTitle("Velmora");
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.velmora.Velmora"), QIcon(QStringLiteral(":/velmora.svg"))));
    // The classic size to start with; the pages grow with the window.
    resize(window_width, window_height);
    setMinimumSize(minimum_width, minimum_height);
    move(50, 50);
    // Styles the window once before any widget exists; the window_frame binding styles it again on
    // its first run, as scheme_colour is not yet set.
    apply_scheme_style(this, form.colour(window_frame));
    setAcceptDrops(true);

    // Every w() and caption() lookup below reads this, so it has to come before the title bar and
    // the pages.
    controls_ = make_control_widgets(*binder_, this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    build_title_bar(frame);
    frame->addWidget(w(main_tabs), 1);
    // Each build step fills the main tab at a fixed index (downloads 0, details 1, library 2,
    // settings 3, subscriptions 4), so reordering the tabs means changing those indices.
    build_downloads();
    build_details();
    build_library();
    build_settings();
    build_subscriptions();
    connect_keys();

    // Never shown: it lends the notices its look.
    QWidget* notice_box = w(notice_template);
    notice_box->setGeometry(920, 40, 200, 60);
    notice_box->hide();
    notices_ = new NoticeHost(this, notice_box);
    // Starts as if there were no tray: the tray box is disabled and closing quits until
    // set_tray(true) is called.
    set_tray(false);
}

QWidget* MainWindow::w(const std::string& name) const { return controls_[name]; }

// Searches the main tabs, then the settings tabs, and returns the first page whose tab text, as
// UTF-8, equals title exactly; null when none does.
QWidget* MainWindow::page(const std::string& title) const {
    for (const char* tabs_name : {main_tabs, settings_tabs}) {
        auto* tabs = static_cast<QTabWidget*>(w(tabs_name));
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).toStdString() == title) return tabs->widget(i);
    }
    return nullptr;
}

// tray_ is read again by closeEvent and changeEvent, so this call is what switches the close and
// minimise behaviour; the box's tick is re-read from the form each time.
void MainWindow::set_tray(bool present) {
    tray_ = present;
    auto* box = static_cast<QCheckBox*>(w(control::选择框_最小化到托盘));
    box->setEnabled(present);
    // Without a tray the box reads unticked, as the close button then quits; the saved choice stays for a
    // desktop that has one.
    box->setProperty(kUnavailable, !present);
    box->setChecked(present && core_.form.checked(control::选择框_最小化到托盘));
    box->setToolTip(present ? QString() : QStringLiteral("桌面没有系统托盘,关闭窗口会退出程序"));
}

void MainWindow::connect_keys() {
    // Enter in a box does what the button beside it does.
    const std::pair<const char*, const char*> submits[] = {
        {control::编辑框_解析链接, control::按钮_解析链接},
        {control::编辑框_解析下载, control::按钮_解析下载},
        {control::编辑框_搜索, control::按钮_文件管理},
        {control::编辑框_文件管理, control::按钮_文件管理},
        {control::编辑框_cookies, control::按钮_验证是否登录},
    };
    // Enter is passed on as a click by the button's name through core_.actions, the same path the
    // button's own click takes.
    for (const auto& [box, button] : submits) {
        connect(static_cast<QLineEdit*>(w(box)), &QLineEdit::returnPressed, this,
                [this, button] { core_.actions.click(button); });
    }
    // Outside a text box (which pastes as usual), Ctrl+V takes the clipboard's link.
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    // The clipboard text is trimmed and passed to take_link, as a dropped link is.
    connect(paste, &QShortcut::activated, this,
            [this] { take_link(core_, QGuiApplication::clipboard()->text().trimmed().toStdString()); });

    // Tab follows each page from top to bottom, left to right.
    const std::vector<std::vector<const char*>> chains = {
        {control::编辑框_解析下载, control::按钮_解析下载, control::选择框_整个合集, control::按钮_订阅,
         download_list},
        {control::编辑框_订阅检查间隔, control::选择框_只下新视频, control::按钮_立即检查, subscription_list},
        {control::编辑框_解析链接, control::按钮_解析链接, control::下拉框_视频part, control::下拉框_默认下载源,
         control::按钮_下载4K, control::编辑框_视频标题, control::编辑框_UP名, control::编辑框_UPID,
         control::编辑框_发布时间, control::编辑框_视频数, control::编辑框_视频分区, control::编辑框_视频时长,
         control::编辑框_AID, control::编辑框_CID, control::编辑框_视频描述, control::超级按钮_点赞,
         control::超级按钮_收藏, control::超级按钮_投币, control::超级按钮_分享, control::超级按钮_评论,
         control::超级按钮_弹幕},
        {control::编辑框_文件管理, control::编辑框_搜索, control::按钮_选择目录, control::按钮_文件管理, library_cards},
        {control::编辑框_下载路径, control::按钮_更改目录, control::按钮_最大线程数减, control::编辑框_最大线程,
         control::按钮_最大线程数加, control::按钮_分段数减, control::编辑框_分段数, control::按钮_分段数加,
         control::下拉框_热键, control::下拉框_皮肤, control::下拉框_默认编码, control::选择框_默认下载最高画质,
         control::选择框_按类型分组, control::选择框_按演员分组, control::选择框_监控剪辑版, control::选择框_自动弹出窗,
         control::选择框_最小化到托盘, control::选择框_开机启动},
        {control::编辑框_屏蔽弹幕, control::编辑框_弹幕样式, control::按钮_最大线程数减1, control::编辑框_滚动弹幕大小,
         control::按钮_最大线程数加1, control::按钮_最大线程数减2, control::编辑框_固定弹幕大小, control::按钮_最大线程数加2,
         control::按钮_初始化, control::按钮_刷新弹幕, control::按钮_刷新NFO, control::下拉框_字幕, control::选择框_AI字幕,
         control::下拉框_NFO分类},
        {control::编辑框_emby_url, control::按钮_访问emby, control::编辑框_emby_api, control::按钮_上传头像},
        {control::按钮_获取二维码, control::编辑框_cookies, control::按钮_验证是否登录},
    };
    // Links neighbours pairwise: for a chain a, b, c it calls setTabOrder(a, b) and then (b, c).
    // Each chain is separate, so the last widget of one page is never linked to the first of the
    // next.
    for (const auto& chain : chains) {
        for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(w(chain[i - 1]), w(chain[i]));
    }
}

// Accepting only when dropped_text finds something refuses drags of any other data; dropEvent
// repeats the check before taking the text.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropped_text(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString text = dropped_text(event->mimeData());
    if (text.isEmpty()) return;
    event->acceptProposedAction();
    take_link(core_, text.toStdString());
}

// The event is always ignored, so the window is never closed here: it either hides, when can_close
// says no, or hands over to request_quit.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!can_close(core_, tray_)) {
        hide();
        return;
    }
    // Saves and ends when the user confirms; a running download asks first.
    core_.request_quit();
}

// The hide is deferred with a zero-delay timer so it runs after this state change has been
// handled.
void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimised with a tray: the window goes to the tray; the icon or the hot key bring it back.
    if (event->type() == QEvent::WindowStateChange && tray_ && isMinimized())
        QTimer::singleShot(0, this, [this] { hide(); });
}

void MainWindow::build_title_bar(QVBoxLayout* frame) {
    auto* bar = new QWidget(this);
    bar->setObjectName("title_bar");
    bar->setFixedHeight(32);
    frame->addWidget(bar);
    auto* title = new QLabel(bar);
    title->setObjectName("title_text");
    QFont font = title->font();
    font.setPixelSize(14);
    font.setBold(true);
    title->setFont(font);
    auto* badge = new PictureBox(bar);
    badge->setObjectName("title_badge");
    badge->setProperty("picture", false);
    badge->setFixedSize(56, 22);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    layout->addWidget(title);
    layout->addWidget(badge);
    layout->addStretch(1);

    Form& form = binder_->form();
    // Runs once at bind and then on each window_frame change. An empty text falls back to the
    // fixed default title, and the badge shows only when its bytes gave a picture.
    binder_->bind(window_frame, [this, title, badge, &form](ChangeSet) {
        const QString text = QString::fromStdString(form.text(window_frame));
        title->setText(text);
        setWindowTitle(text.isEmpty() ? QStringLiteral("Velmora") : text);
        badge->set_bytes(form.picture(window_frame));
        badge->setVisible(badge->has_picture());
        const Argb colour = form.colour(window_frame);
        // The isValid test makes the first run style the window even when the colour matches: with
        // a colour of 0, the unset property's toUInt also gives 0. After that, only a changed
        // colour restyles.
        if (property("scheme_colour").toUInt() != colour || !property("scheme_colour").isValid()) {
            setProperty("scheme_colour", colour);
            apply_scheme_style(this, colour);
        }
    });
}

void MainWindow::build_downloads() {
    QWidget* page = tab_page(w(main_tabs), 0);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addLayout(row({w(control::编辑框_解析下载), w(control::按钮_解析下载), w(control::选择框_整个合集),
                           w(control::按钮_订阅)}));
    // The list takes all spare height below the input row (stretch 1).
    layout->addWidget(w(download_list), 1);
}

void MainWindow::build_details() {
    QWidget* page = tab_page(w(main_tabs), 1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addLayout(row({w(control::编辑框_解析链接), w(control::按钮_解析链接)}));

    auto* body = new QHBoxLayout;
    body->setSpacing(12);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    // Puts the control's caption at grid column c * 2 and the control at c * 2 + 1, with span
    // widening only the control. Example: field(name, 3, 1, 2) puts the caption at column 2 and
    // the control across columns 3 and 4.
    auto field = [&](const char* name, int r, int c, int span = 1) {
        fields->addWidget(controls_.caption(name), r, c * 2, Qt::AlignRight);
        fields->addWidget(w(name), r, c * 2 + 1, 1, span);
    };
    field(control::下拉框_视频part, 0, 0);
    field(control::下拉框_默认下载源, 0, 1);
    // Column 4 sits right of the 默认下载源 control at column 3.
    fields->addWidget(w(control::按钮_下载4K), 0, 4);
    field(control::编辑框_视频标题, 1, 0, 4);
    field(control::编辑框_UP名, 2, 0, 4);  // three names side by side fit
    field(control::编辑框_UPID, 3, 0);
    field(control::编辑框_发布时间, 3, 1, 2);
    field(control::编辑框_视频数, 4, 0);
    field(control::编辑框_视频分区, 4, 1, 2);
    field(control::编辑框_视频时长, 5, 0);
    field(control::编辑框_AID, 5, 1, 2);
    field(control::编辑框_CID, 6, 0);
    field(control::编辑框_视频描述, 7, 0, 4);
    // The item at row 7, column 0 is the caption of 编辑框_视频描述; it sits at the top of its cell, and
    // row 7 takes the grid's spare height.
    fields->itemAtPosition(7, 0)->setAlignment(Qt::AlignRight | Qt::AlignTop);
    fields->setRowStretch(7, 1);
    // Only the control columns 1 and 3 grow, so the captions keep their natural width.
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    body->addLayout(fields, 1);

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    QWidget* cover = w(control::图片框_视频封面);
    cover->setFixedSize(300, 188);
    side->addWidget(cover);
    QWidget* portrait = w(control::图片框_up头像);
    portrait->setFixedSize(72, 72);
    side->addWidget(portrait, 0, Qt::AlignLeft);
    side->addStretch(1);
    body->addLayout(side);
    layout->addLayout(body, 1);

    // The statistics bar holds the six buttons and their counts.
    QWidget* bar = w(control::图片框_视频图片1);
    bar->setFixedHeight(44);
    auto* stats = new QHBoxLayout(bar);
    stats->setContentsMargins(12, 4, 12, 4);
    stats->setSpacing(6);
    const std::pair<const char*, const char*> statistics[] = {
        {control::超级按钮_点赞, control::标签_点赞数}, {control::超级按钮_收藏, control::标签_收藏数},
        {control::超级按钮_投币, control::标签_投币数}, {control::超级按钮_分享, control::标签_分享数},
        {control::超级按钮_评论, control::标签_评论数}, {control::超级按钮_弹幕, control::标签_弹幕数},
    };
    // Each button and its count are moved into the bar, and each pair is followed by a stretch so
    // the six pairs spread evenly across it.
    for (const auto& [button_name, count_name] : statistics) {
        QWidget* button = w(button_name);
        QWidget* count = w(count_name);
        button->setParent(bar);
        count->setParent(bar);
        stats->addWidget(button);
        stats->addWidget(count);
        stats->addStretch(1);
    }
    layout->addWidget(bar);
}

void MainWindow::build_library() {
    QWidget* page = tab_page(w(main_tabs), 2);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    // Fixed at 160 px, so the other widgets of the row share the rest of its width.
    w(control::编辑框_搜索)->setFixedWidth(160);
    layout->addLayout(row({w(control::编辑框_文件管理), w(control::标签_搜索), w(control::编辑框_搜索), w(control::按钮_选择目录), w(control::按钮_文件管理)}));
    layout->addWidget(w(library_cards), 1);
}

void MainWindow::build_subscriptions() {
    QWidget* page = tab_page(w(main_tabs), 4);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    QWidget* interval = w(control::编辑框_订阅检查间隔);
    interval->setFixedWidth(60);
    // The validator is a child of the box and goes with it; 0 is accepted as well as
    // kMostCheckMinutes.
    static_cast<QLineEdit*>(interval)->setValidator(new RangeValidator(0, kMostCheckMinutes, interval));
    // The null entry pushes 按钮_立即检查 to the right end of the row.
    layout->addLayout(row({controls_.caption(control::编辑框_订阅检查间隔), interval, w(control::选择框_只下新视频), nullptr,
                           w(control::按钮_立即检查)}));
    layout->addWidget(w(subscription_list), 1);
}

void MainWindow::build_settings() {
    QWidget* page = tab_page(w(main_tabs), 3);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    // The background fills the page without margins, and settings_tabs sits inside it 8 px from
    // each edge.
    QWidget* background = w(control::图片框EX1);
    outer->addWidget(background);
    auto* centre = new QHBoxLayout(background);
    centre->setContentsMargins(8, 8, 8, 8);
    QWidget* tabs = w(settings_tabs);
    centre->addWidget(tabs);

    // The number boxes take only numbers of their range, as their + and − buttons keep them.
    const std::tuple<const char*, int, int> ranges[] = {
        {control::编辑框_最大线程, 1, 10}, {control::编辑框_分段数, 1, 16},
        {control::编辑框_滚动弹幕大小, 1, 100}, {control::编辑框_固定弹幕大小, 1, 100},
    };
    for (const auto& [name, lowest, highest] : ranges) {
        auto* box = static_cast<QLineEdit*>(w(name));
        // Each validator is a child of its box, so it goes with the box.
        box->setValidator(new RangeValidator(lowest, highest, box));
    }

    // Gives a ± button its fixed 30 by 26 size and the "square" property, and returns it so the
    // call fits straight into row().
    auto square = [this](const char* name) {
        QWidget* button = w(name);
        button->setFixedSize(30, 26);
        button->setProperty("square", true);
        return button;
    };

    // 设置
    {
        auto* grid = new QGridLayout(tab_page(tabs, 0));
        grid->setContentsMargins(24, 20, 24, 20);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        grid->addWidget(w(control::标签_默认下载目录), 0, 0);
        grid->addWidget(w(control::编辑框_下载路径), 0, 1, 1, 3);
        grid->addWidget(w(control::按钮_更改目录), 0, 4);
        grid->addWidget(controls_.caption(control::编辑框_最大线程), 1, 0);
        w(control::编辑框_最大线程)->setFixedWidth(60);
        w(control::编辑框_分段数)->setFixedWidth(60);
        grid->addLayout(row({square(control::按钮_最大线程数减), w(control::编辑框_最大线程), square(control::按钮_最大线程数加),
                             controls_.caption(control::编辑框_分段数), square(control::按钮_分段数减), w(control::编辑框_分段数),
                             square(control::按钮_分段数加), nullptr}),
                        1, 1);
        grid->addWidget(w(control::标签_呼出快捷键), 2, 0);
        grid->addWidget(w(control::下拉框_热键), 2, 1);
        grid->addWidget(controls_.caption(control::下拉框_皮肤), 3, 0);
        grid->addWidget(w(control::下拉框_皮肤), 3, 1);
        grid->addWidget(controls_.caption(control::下拉框_默认编码), 4, 0);
        grid->addWidget(w(control::下拉框_默认编码), 4, 1);
        const char* checks[] = {control::选择框_默认下载最高画质, control::选择框_按类型分组, control::选择框_按演员分组, control::选择框_监控剪辑版,
                                control::选择框_自动弹出窗,       control::选择框_最小化到托盘, control::选择框_开机启动};
        int i = 0;
        for (const char* name : checks) {
            // Seven boxes fill three per row from column 1: i = 0 to 2 go to row 5, i = 3 to 5 go
            // to row 6, and i = 6 (选择框_开机启动) goes to row 7, column 1.
            grid->addWidget(w(name), 5 + i / 3, 1 + i % 3);
            ++i;
        }
        // The rows share the page's height rather than leaving its lower half empty.
        for (int r = 0; r < 8; ++r) grid->setRowStretch(r, 1);
        grid->setColumnStretch(3, 1);
    }

    // 弹幕
    {
        auto* layout = new QVBoxLayout(tab_page(tabs, 1));
        layout->setContentsMargins(24, 16, 24, 16);
        layout->setSpacing(8);
        layout->addWidget(w(control::标签_屏蔽弹幕));
        w(control::编辑框_屏蔽弹幕)->setMinimumHeight(80);
        layout->addWidget(w(control::编辑框_屏蔽弹幕), 2);
        layout->addWidget(w(control::标签_弹幕样式1));
        w(control::编辑框_弹幕样式)->setMinimumHeight(64);
        layout->addWidget(w(control::编辑框_弹幕样式), 1);
        static_cast<QLabel*>(w(control::标签_弹幕样式))->setWordWrap(true);
        layout->addWidget(w(control::标签_弹幕样式));
        for (const char* size : {control::编辑框_滚动弹幕大小, control::编辑框_固定弹幕大小}) w(size)->setFixedWidth(60);
        // The null entry pushes 按钮_初始化, 按钮_刷新弹幕 and 按钮_刷新NFO to the right end of the row.
        layout->addLayout(row({controls_.caption(control::编辑框_滚动弹幕大小), square(control::按钮_最大线程数减1),
                               w(control::编辑框_滚动弹幕大小), square(control::按钮_最大线程数加1), controls_.caption(control::编辑框_固定弹幕大小),
                               square(control::按钮_最大线程数减2), w(control::编辑框_固定弹幕大小), square(control::按钮_最大线程数加2), nullptr,
                               w(control::按钮_初始化), w(control::按钮_刷新弹幕), w(control::按钮_刷新NFO)}));
        layout->addLayout(row({controls_.caption(control::下拉框_字幕), w(control::下拉框_字幕), w(control::选择框_AI字幕),
                               controls_.caption(control::下拉框_NFO分类), w(control::下拉框_NFO分类),
                               controls_.caption(control::下拉框_弹幕来源), w(control::下拉框_弹幕来源), nullptr}));
    }

    // emby
    {
        // Centred on the page: three short rows leave no empty lower half.
        auto* page = new QVBoxLayout(tab_page(tabs, 2));
        // A stretch of 1 above and 2 below puts the grid a third of the way down the spare height.
        page->addStretch(1);
        auto* grid = new QGridLayout;
        page->addLayout(grid);
        page->addStretch(2);
        grid->setContentsMargins(24, 20, 24, 20);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        grid->addWidget(controls_.caption(control::编辑框_emby_url), 0, 0);
        grid->addWidget(w(control::编辑框_emby_url), 0, 1);
        grid->addWidget(w(control::按钮_访问emby), 0, 2);
        grid->addWidget(controls_.caption(control::编辑框_emby_api), 1, 0);
        grid->addWidget(w(control::编辑框_emby_api), 1, 1);
        grid->addWidget(w(control::按钮_上传头像), 1, 2);
        grid->addWidget(w(control::选择框_刷新媒体库), 2, 1);
        // Each of the three rows is at least 40 px high, whatever its widgets ask for.
        for (int r = 0; r < 3; ++r) grid->setRowMinimumHeight(r, 40);
    }

    // 登录
    {
        auto* layout = new QHBoxLayout(tab_page(tabs, 3));
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(20);
        auto* left = new QVBoxLayout;
        w(control::图片框_登录二维码)->setFixedSize(260, 260);
        static_cast<PictureBox*>(w(control::图片框_登录二维码))->set_crisp(true);
        left->addWidget(w(control::图片框_登录二维码));
        left->addWidget(w(control::按钮_获取二维码));
        left->addStretch(1);
        layout->addLayout(left);
        auto* right = new QVBoxLayout;
        right->setSpacing(10);
        right->addLayout(row({controls_.caption(control::编辑框_cookies), w(control::编辑框_cookies), w(control::按钮_验证是否登录)}));
        static_cast<QLabel*>(w(control::标签_cookies1))->setWordWrap(true);
        right->addWidget(w(control::标签_cookies1));
        w(control::图片框_用户头像)->setFixedSize(80, 80);
        auto* account = new QHBoxLayout;
        account->setSpacing(12);
        account->addWidget(w(control::图片框_用户头像), 0, Qt::AlignTop);
        static_cast<QLabel*>(w(control::标签_用户信息))->setWordWrap(true);
        account->addWidget(w(control::标签_用户信息), 1, Qt::AlignTop);
        right->addLayout(account);
        right->addStretch(1);
        layout->addLayout(right, 1);
    }

    // 关于
    {
        auto* layout = new QVBoxLayout(tab_page(tabs, 4));
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(10);
        for (const char* name : {control::标签_关于标题, control::标签_关于声明}) {
            QFont font = w(name)->font();
            font.setBold(true);
            // name and the constant are both char pointers, so they are compared as strings:
            // 标签_关于标题 gets 18 px and 标签_关于声明 gets 14 px, both bold.
            font.setPixelSize(name == std::string(control::标签_关于标题) ? 18 : 14);
            w(name)->setFont(font);
        }
        static_cast<QLabel*>(w(control::标签_声明内容))->setWordWrap(true);
        // Centred on the page, the short text leaves no empty lower half.
        layout->addStretch(1);
        layout->addWidget(w(control::标签_关于标题));
        layout->addWidget(w(control::标签_当前版本));
        layout->addSpacing(12);
        layout->addWidget(w(control::标签_关于声明));
        layout->addWidget(w(control::标签_声明内容));
        layout->addStretch(1);
    }
}

}  // namespace velmora
