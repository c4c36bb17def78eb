// The settings through the settings file as several programs share it: every setting comes back, credentials are
// sealed, a save writes only what its program changed and takes what another stored, an unreadable file is kept
// aside, a lost key never costs the stored session.
#include "config/stored_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "config/ini_file.h"
#include "config/secret_box.h"
#include "foundation/home_folder.h"
#include "support/another_user.h"
#include "support/read_bytes.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::optional<std::string> stored(const std::string& section, const std::string& key) {
    IniFile file;
    EXPECT_TRUE(file.load(settings_path()));
    return file.value(section, key);
}

// A program's settings as it starts: its own file object, the settings read into its store.
struct Program {
    Program() { store.set(load_settings(file).settings); }
    bool save() { return save_settings(file, store); }
    SettingsFile file{settings_path()};
    SettingsStore store;
};

TEST(StoredSettings, EverySettingComesBackAndCredentialsAreSealed) {
    TempHome home;
    Settings changed;
    changed.download_folder = "/media/库 \"quoted\"";
    changed.group_by_category = true;
    changed.group_by_uploader = true;
    changed.max_threads = 9;
    changed.segments = 7;
    changed.subscription_check_minutes = 45;
    changed.cookies = "SESSDATA=secret-session; bili_jct=tok";
    changed.codec = 2;
    changed.split_streams = true;
    changed.danmaku_scroll_size = "30";
    changed.danmaku_fixed_size = "31";
    changed.danmaku_block_list = "a\nb#c>d<e";
    changed.danmaku_style = "line one\nline two";
    changed.watch_clipboard = true;
    changed.raise_on_lookup = true;
    changed.hide_to_tray = true;
    changed.subtitles = false;
    changed.nfo_clean_fields = true;
    changed.media_server = "http://127.0.0.1:8096";
    changed.media_server_key = "emby-key-42";
    changed.danmaku_source = DanmakuSource::xml;
    {
        Program first;
        EXPECT_EQ(first.store.get(), Settings{});  // no file: the defaults
        first.store.set(changed);
        ASSERT_TRUE(first.save());
    }
    EXPECT_EQ(Program().store.get(), changed);

    const std::string bytes = read_bytes(settings_path());
    EXPECT_EQ(bytes.find("secret-session"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("emby-key-42"), std::string::npos) << bytes;
    EXPECT_TRUE(stored("编辑框", "编辑框_cookies").value_or("").starts_with(kSealedPrefix));
    // The boxes' own forms, so the window's files of every version read alike.
    EXPECT_EQ(stored("编辑框", "编辑框_弹幕样式"), "line one><br><line two");
    EXPECT_EQ(stored("选择框", "选择框_按演员分组"), "真");
    EXPECT_EQ(stored("组合框", "下拉框_默认编码"), "H.264<|>0<||>H.265<|>0<||>AV1<|>0<||>2<|>AV1");
    EXPECT_EQ(stored("组合框", "下拉框_字幕"), "下载<|>0<||>不下载<|>0<||>1<|>不下载");
    EXPECT_EQ(stored("组合框", "下拉框_NFO分类"), "按原格式<|>0<||>仅分区与视频标签<|>0<||>1<|>仅分区与视频标签");
    EXPECT_EQ(stored("组合框", "下拉框_弹幕来源"), "完整(分段)<|>0<||>XML<|>0<||>1<|>XML");
    EXPECT_EQ(stored("编辑框", "编辑框_最大线程"), "9");
    EXPECT_EQ(stored("编辑框", "编辑框_订阅检查间隔"), "45");
    struct stat info {};
    ASSERT_EQ(::stat(settings_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(StoredSettings, AFileOfEarlierVersionsReadsAsWrittenAndEmptyValuesGiveTheDefaults) {
    TempHome home;
    write_file(settings_path(),
               "[编辑框]\r\n编辑框_最大线程=3\r\n编辑框_cookies=SESSDATA=typed-by-hand\r\n编辑框_滚动弹幕大小=\r\n"
               "编辑框_分段数=99\r\n编辑框_订阅检查间隔=-5\r\n[选择框]\r\n选择框_按类型分组=真\r\n选择框_监控剪辑版=假\r\n"
               "[组合框]\r\n下拉框_默认编码=H.264<|>0<||>H.265<|>0<||>AV1<|>0<||>1<|>H.265\r\n"
               "[工具]\r\nffmpeg=/opt/ff/ffmpeg\r\n[下载]\r\n重试次数=7\r\n");
    const Settings settings = Program().store.get();
    EXPECT_EQ(settings.max_threads, 3);
    EXPECT_EQ(settings.cookies, "SESSDATA=typed-by-hand");  // a plain value as it stands
    EXPECT_EQ(settings.danmaku_scroll_size, kDefaultDanmakuSize);
    EXPECT_EQ(settings.segments, kMostTransferSegments);
    EXPECT_EQ(settings.subscription_check_minutes, 0);  // below the range: off
    EXPECT_TRUE(settings.group_by_category);
    EXPECT_EQ(settings.codec, 1);
    EXPECT_EQ(settings.danmaku_source, DanmakuSource::segments);  // a file from before the box: the complete list
    EXPECT_EQ(settings.ffmpeg, "/opt/ff/ffmpeg");
    EXPECT_EQ(settings.transfer_tries, 7);
}

// The window started before a login on the command line; its later save of another setting keeps the new session,
// and the window takes it. A change of its own made on the old value does not undo the login either.
TEST(StoredSettings, ASaveWritesOnlyItsOwnChangesAndTakesAnotherProgramsValues) {
    TempHome home;
    {
        Program setup;
        setup.store.update([](Settings& s) { s.cookies = "SESSDATA=old"; });
        ASSERT_TRUE(setup.save());
    }
    Program window;
    {
        Program cli;
        cli.store.update([](Settings& s) { s.cookies = "SESSDATA=from-the-cli"; });
        ASSERT_TRUE(cli.save());
    }
    const std::string sealed = stored("编辑框", "编辑框_cookies").value();

    window.store.update([](Settings& s) {
        s.download_folder = "/media/window";
        s.cookies.clear();  // the window's check refused the old session meanwhile
    });
    ASSERT_TRUE(window.save());
    EXPECT_EQ(stored("编辑框", "编辑框_cookies"), sealed);
    EXPECT_EQ(stored("编辑框", "编辑框_下载路径"), "/media/window");
    EXPECT_EQ(window.store.get().cookies, "SESSDATA=from-the-cli");
    EXPECT_EQ(window.store.get().download_folder, "/media/window");
    // Nothing the programs did not change was written: no section of defaults appears.
    EXPECT_EQ(stored("服务", "主站"), std::nullopt);
    EXPECT_EQ(stored("编辑框", "编辑框_弹幕样式"), std::nullopt);

    // From now on the window's own change of the session is its to make.
    window.store.update([](Settings& s) { s.cookies.clear(); });
    ASSERT_TRUE(window.save());
    EXPECT_EQ(stored("编辑框", "编辑框_cookies"), "");
}

// Two programs saving different settings at once, many times: the lock keeps every last value.
TEST(StoredSettings, TwoProgramsSavingAtOnceLoseNothing) {
    TempHome home;
    constexpr int kRounds = 60;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Program other;
        bool ok = true;
        for (int i = 1; i <= kRounds; ++i) {
            other.store.update([i](Settings& s) { s.danmaku_fixed_size = std::to_string(i); });
            ok = other.save() && ok;
        }
        std::_Exit(ok ? 0 : 1);
    }
    Program self;
    for (int i = 1; i <= kRounds; ++i) {
        self.store.update([i](Settings& s) { s.danmaku_scroll_size = std::to_string(i); });
        EXPECT_TRUE(self.save());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Settings settings = Program().store.get();
    EXPECT_EQ(settings.danmaku_scroll_size, std::to_string(kRounds));
    EXPECT_EQ(settings.danmaku_fixed_size, std::to_string(kRounds));
}

TEST(StoredSettings, AnUnreadableFileIsKeptAsideAndNamed) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string random(4096, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
    const Case cases[] = {
        {"random bytes", random, "含有零字节"},
        {"a host with invalid bytes", "[服务]\n主站=http://127.0.0.1:\xff\xfe\n[编辑框]\n编辑框_最大线程=2\n",
         "不是UTF-8文本"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        write_file(settings_path(), c.bytes);
        Program program;
        EXPECT_EQ(program.store.get(), Settings{});
        ASSERT_EQ(load_settings(program.file).problems.size(), 1u);

        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/配置")) {
            if (entry.path().filename().string().starts_with("Velmora配置.ini.unreadable-"))
                copies.push_back(entry.path().string());
        }
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_bytes(copies[0]), c.bytes);
        const std::string problem = program.file.problem();
        EXPECT_NE(problem.find(settings_path()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_NE(problem.find(copies[0]), std::string::npos) << problem;

        // The first save writes a new file; the copy stays as it was.
        program.store.update([](Settings& s) { s.max_threads = 4; });
        ASSERT_TRUE(program.save());
        EXPECT_EQ(stored("编辑框", "编辑框_最大线程"), "4");
        EXPECT_EQ(read_bytes(copies[0]), c.bytes);
    }
}

// A file of the user's that this program may not read is never written over: its settings are the defaults in
// memory, saves fail, and only a start afresh moves it aside, its bytes as they were.
TEST(StoredSettings, AFileThatCannotBeReadIsNeverWrittenOver) {
    TempHome home;
    const std::string bytes = "[编辑框]\n编辑框_最大线程=3\n编辑框_下载路径=/media/kept\n";
    write_file(settings_path(), bytes);
    ASSERT_EQ(::chmod(settings_path().c_str(), 0), 0);
    const int first = as_another_user(home.path(), [] {
        Program program;
        if (!program.file.held() || program.store.get() != Settings{}) return 1;
        if (program.file.problem().find("不会写入") == std::string::npos) return 2;
        program.store.update([](Settings& s) { s.max_threads = 4; });
        if (program.save() || program.save()) return 3;
        return 0;
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(read_bytes(settings_path()), bytes);

    const int second = as_another_user(home.path(), [] {
        Program program;
        const std::string aside = program.file.start_afresh();
        if (aside.empty() || program.file.held()) return 1;
        program.store.update([](Settings& s) { s.max_threads = 4; });
        return program.save() ? 0 : 2;
    });
    EXPECT_EQ(second, 0);
    EXPECT_EQ(stored("编辑框", "编辑框_最大线程"), "4");
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/配置")) {
        if (entry.path().filename().string().starts_with("Velmora配置.ini.unreadable-"))
            copies.push_back(entry.path().string());
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_bytes(copies[0]), bytes);
}

TEST(StoredSettings, AHostThatIsNoAddressIsNamed) {
    TempHome home;
    write_file(settings_path(), "[服务]\n接口=api.example.org\n");
    SettingsFile file(settings_path());
    const SettingsRead read = load_settings(file);
    EXPECT_EQ(read.settings.hosts.api, "api.example.org");
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0], "配置文件 " + settings_path() + ": [服务] 接口=api.example.org 不是有效的地址");
}

// The user's key gone (a new machine, a deleted file): the sealed session cannot be opened. It stays in the file,
// whatever the program saves meanwhile, and opens again when the key comes back.
TEST(StoredSettings, ASealedValueThatCannotBeOpenedIsKept) {
    TempHome home;
    {
        Program first;
        first.store.update([](Settings& s) { s.cookies = "SESSDATA=kept"; });
        ASSERT_TRUE(first.save());
    }
    const std::string sealed = stored("编辑框", "编辑框_cookies").value();
    const std::string key = read_bytes(secret_key_path());
    ASSERT_TRUE(std::filesystem::remove(secret_key_path()));
    {
        SettingsFile file(settings_path());
        const SettingsRead read = load_settings(file);
        EXPECT_EQ(read.settings.cookies, "");
        EXPECT_EQ(read.problems, std::vector<std::string>{kSessionUnreadable});
        Program program;
        program.store.update([](Settings& s) { s.download_folder = "/media/meanwhile"; });
        ASSERT_TRUE(program.save());
        EXPECT_EQ(stored("编辑框", "编辑框_cookies"), sealed);
    }
    write_file(secret_key_path(), key);
    EXPECT_EQ(Program().store.get().cookies, "SESSDATA=kept");
}

TEST(SettingsStore, UpdatesFromManyThreadsAreAllKept) {
    SettingsStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store] {
            for (int i = 0; i < 2000; ++i) store.update([](Settings& s) { ++s.max_threads; });
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(store.get().max_threads, Settings{}.max_threads + 8000);
}

}  // namespace
}  // namespace velmora
