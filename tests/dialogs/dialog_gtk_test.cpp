// The on-screen front end under a virtual X server: every dialog opens as a
// window in both languages (screenshots go to the build folder), and what is
// done to its widgets reaches the camera.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "dialog_fixture.h"
#include "dialogs/camera_fields.h"
#include "dialogs/control_ids.h"
#include "platform/dialog_template.h"

namespace {

using namespace dialogs;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

class DialogGtk : public DialogFixture {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "GTK is not built with the sanitizer";
#endif
    // The module is built beside the SDK library, in the build folder.
    if (const char* library = std::getenv("ZINTOR_LIBRARY")) {
      const std::string path = library;
      outDir_ = path.substr(0, path.rfind('/'));
    } else if (const char* tests = std::getenv("ZINTOR_TEST_BINARY_DIR")) {
      outDir_ = std::string(tests) + "/..";
    } else {
      GTEST_SKIP() << "run through ctest";
    }
    module_ = outDir_ + "/libZintorDialogsGtk.so";
    if (!Exists(module_)) GTEST_SKIP() << "no GTK front end built";
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    DialogFixture::SetUp();
    if (display.empty()) display = StartXvfb();
    if (display.empty()) GTEST_SKIP() << "no display and Xvfb could not start";
    if (Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool missing";
    if (Shell("command -v import").empty()) GTEST_SKIP() << "ImageMagick's import missing";
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("ZINTOR_DISPLAY");
    setenv("ZINTOR_DIALOG_MODULE", module_.c_str(), 1);
  }

  void TearDown() override {
    unsetenv("ZINTOR_DIALOG_MODULE");
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
    DialogFixture::TearDown();
  }

  std::string StartXvfb() {
    if (Shell("command -v Xvfb").empty()) return {};
    const int number = 100 + ::getpid() % 800;
    const std::string name = ":" + std::to_string(number);
    xvfb_ = ::fork();
    if (xvfb_ == 0) {
      ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 100 && !Exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Exists(socket) ? name : std::string();
  }

  // Waits for this process's dialog window; its id, or empty after a bound.
  static std::string FindWindow(const std::string& title) {
    const std::string search = "xdotool search --onlyvisible --pid " + std::to_string(::getpid()) + " 2>/dev/null";
    for (int i = 0; i < 100; ++i) {
      for (const std::string& id : Lines(Shell(search)))
        if (Shell("xdotool getwindowname " + id) == title) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

  // Shows the dialog, screenshots it, runs `act` on its window, and makes sure it closes.
  void Show(int32_t (*entry)(int32_t, ZintorWindow), int32_t handle, const std::string& title,
            const std::function<void(const std::string& window)>& act) {
    std::thread driver;
    DialogScript script([&](ZintorHostDialog* dialog) {
      driver = std::thread([&, dialog] {
        const std::string window = FindWindow(title);
        EXPECT_FALSE(window.empty()) << "no window titled " << title;
        if (!window.empty()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it draw
          const std::string shot = outDir_ + "/dialog_" + std::to_string(ZintorHost_DialogTemplate(dialog)) + ".png";
          Shell("import -window " + window + " " + shot);
          EXPECT_TRUE(Exists(shot)) << shot;
          act(window);
        }
        for (int i = 0; i < 100 && ZintorHost_DialogTemplate(dialog) != 0; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ZintorHost_DialogPressKey(dialog, ZINTOR_HOST_KEY_ESCAPE);  // in case the window did not take it
      });
    });
    EXPECT_EQ(entry(handle, nullptr), 1);
    driver.join();
    EXPECT_EQ(script.opened.size(), 1u);
  }

  std::string module_, outDir_;
  pid_t xvfb_ = -1;
};

void Key(const std::string& window, const char* key) {
  Shell("xdotool windowfocus --sync " + window + " key --window " + window + " " + key + " 2>/dev/null");
}

void Click(const std::string& window, int x, int y) {
  Shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Clicks (dx, dy) pixels from the control at (x, y) dialog units on the first
// page (the tab control at (4, 4) dialog units, the page 30, 25 pixels into
// it), then confirms with Return.
void ClickOnPageAndConfirm(const std::string& window, int x, int y, int dx, int dy) {
  Click(window, platform::DialogUnitsToPixelsX(4) + 30 + platform::DialogUnitsToPixelsX(x) + dx,
        platform::DialogUnitsToPixelsY(4) + 25 + platform::DialogUnitsToPixelsY(y) + dy);
  Key(window, "Return");
}

TEST_F(DialogGtk, EveryDialogOpensInBothLanguagesAndClosesWithEscape) {
  const int32_t h = Open();
  Zintor_SetColorMode(h, 8);  // both image pages
  for (const char* locale : {"C", "ja_JP.UTF-8"}) {
    setenv("LC_ALL", locale, 1);
    const char* title = locale[0] == 'j' ? "プロパティ" : "Property";
    for (auto entry : {&Zintor_SetImageDlg, &Zintor_SetAnalogDlg, &Zintor_SetCameraDlg})
      Show(entry, h, title, [](const std::string& window) { Key(window, "Escape"); });
  }
}

TEST_F(DialogGtk, ClickingTheMirrorBoxAndPressingReturnReachesTheCamera) {
  const int32_t h = Open();
  ASSERT_EQ(Get(Camera(h), Field::MirrorH), 0);
  // "Mirror H" at (202, 73) on the page: its box at the left end.
  Show(&Zintor_SetAnalogDlg, h, "Property",
       [](const std::string& window) { ClickOnPageAndConfirm(window, 202, 73, 6, 8); });
  EXPECT_EQ(Get(Camera(h), Field::MirrorH), 1);
  EXPECT_EQ(Sim(0).SensorRegister(0x3040) & 0x4000, 0x4000);
}

// The Bayer mode buttons are real radio buttons: a click chooses one mode.
TEST_F(DialogGtk, ClickingABayerModeRadioButtonChoosesThatMode) {
  const int32_t h = Open();
  Zintor_SetColorMode(h, 24);
  ASSERT_EQ(Get(Camera(h), Field::BayerMode), 3);
  // The second of the four buttons, at (195, 116) on the page.
  Show(&Zintor_SetImageDlg, h, "Property",
       [](const std::string& window) { ClickOnPageAndConfirm(window, 195, 116, 6, 6); });
  EXPECT_EQ(Get(Camera(h), Field::BayerMode), 1);
}

}  // namespace
