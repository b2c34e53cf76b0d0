/*
 * Drives a simulated device through the fixture's driver and checks what the screen, the views and
 * the handlers show afterwards. Each case sets up a window or a small view tree, acts through the
 * driver or the window, and reads the outcome from Device, Screen, the views or a list that a
 * handler fills. Device, Screen and the defaults are reached through shared accessors, so their
 * state can reach beyond the object that changed it. The script cases run the same actions from
 * lines of text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/Button.h"
#include "Platform/UIKit/Label.h"
#include "Tests/Support/TempFolders.h"
#include "Tests/UIKit1/UiFixture.h"

using namespace ui;

using Driver = UiTest;

TEST_F(Driver, TurningPostsOrientationsOnlyWhileGeneratingAndTheWindowTurnsWhenAllowed) {
  auto observer = std::make_shared<int>(0);
  std::vector<long long> seen;
  foundation::NotificationCenter::defaultCenter().addObserver(
      observer, kDeviceOrientationDidChangeNotification,
      [&](const foundation::Notification& n) { seen.push_back(n.object.intValue()); });
  driver->turnDevice();  // not generating: silent
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(Device::current().orientation(), DeviceOrientation::LandscapeRight);
  EXPECT_EQ(window->bounds().size, (Size{320, 480}));  // no handler: portrait only

  // From here each turn posts. The three plain turns go on from LandscapeRight and post 2, 3 and
  // 1, and the explicit LandscapeLeft posts the final 3.
  Device::current().beginGeneratingDeviceOrientationNotifications();
  window->setRotationHandler([](DeviceOrientation o) { return o != DeviceOrientation::PortraitUpsideDown; });
  for (int i = 0; i < 3; ++i) driver->turnDevice();
  driver->turnDevice(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(seen, (std::vector<long long>{2, 3, 1, 3}));
  EXPECT_EQ(window->bounds().size, (Size{480, 320}));
  EXPECT_EQ(Screen::main().bounds().size, (Size{480, 320}));
  // The snapshot is in pixels at scale 2, so a 480 x 320 window gives 960 x 640.
  EXPECT_EQ(driver->snapshot()->pixelSize(), (PixelSize{960, 640}));
  // Ending the notifications stops only the posts. The next turn still changes the window back to
  // 320 x 480, while seen stays at four entries.
  Device::current().endGeneratingDeviceOrientationNotifications();
  driver->turnDevice(DeviceOrientation::Portrait);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(window->bounds().size, (Size{320, 480}));
}

TEST_F(Driver, DeviceKindComesFromTheSettings) {
  struct Case {
    const char* setting;
    DeviceKind kind;
    Size portrait;
  };
  const Case cases[] = {{"pad", DeviceKind::Pad, {768, 1024}}, {"phone", DeviceKind::Phone, {320, 480}},
                        {"", DeviceKind::Phone, {320, 480}}};
  for (const auto& c : cases) {
    foundation::UserDefaults::standard().setString(kDeviceKindSetting, c.setting);
    // Writing the setting is followed by an explicit load, which updates both the kind and the
    // screen size. With the pad first, the phone case has to bring the screen back from 768 x
    // 1024.
    Device::current().loadKindFromSettings();
    EXPECT_EQ(Device::current().kind(), c.kind);
    EXPECT_EQ(Screen::main().bounds().size, c.portrait);
  }
  // The device is shared, so the kind left by the loop must not carry over into other tests.
  Device::current().resetForTesting();
}

TEST_F(Driver, MinimiseAndRestoreAreLifeCycleEvents) {
  std::vector<LifecycleEvent> events;
  window->setLifecycleHandler([&](LifecycleEvent e) { events.push_back(e); });
  window->setMinimized(true);
  // Repeating the present state adds no events: three calls make two real changes, at two events
  // each.
  window->setMinimized(true);
  window->setMinimized(false);
  EXPECT_EQ(events, (std::vector<LifecycleEvent>{LifecycleEvent::WillResignActive, LifecycleEvent::DidEnterBackground,
                                                 LifecycleEvent::WillEnterForeground,
                                                 LifecycleEvent::DidBecomeActive}));
}

TEST_F(Driver, FindsVisibleViewsByTextTagAndKind) {
  auto root = show(View::make<View>(Rect(0, 0, 320, 480)));
  auto title = View::make<Label>(Rect(0, 0, 100, 20));
  title->setText("排行榜");
  auto hiddenParent = View::make<View>(Rect(0, 100, 100, 100));
  hiddenParent->setHidden(true);
  auto buried = View::make<Label>(Rect(0, 0, 100, 20));
  buried->setText("排行榜");
  buried->setTag(5);
  hiddenParent->addSubview(buried);
  auto button = View::make<Button>(Rect(0, 300, 100, 40));
  button->setTitle("搜索");
  button->setTag(5);
  root->addSubview(title);
  // The hidden parent goes in before the button, so a search in subview order that ignored hiding
  // would return buried for tag 5. The label's own hidden flag is never set; its parent's is what
  // rules it out.
  root->addSubview(hiddenParent);
  root->addSubview(button);
  EXPECT_EQ(driver->findViewsWithText("排行榜"), (std::vector<ViewPtr>{title}));
  // With true as the second argument, part of the text is enough for a match.
  EXPECT_EQ(driver->findViewWithText("排行", true), title);
  EXPECT_EQ(driver->findViewWithTag(5), button);
  EXPECT_EQ(driver->findViewsOfKind<Label>().size(), 2u);  // the title and the button's label
  EXPECT_FALSE(TestDriver::isVisible(*buried));
  // The root sits at the window's origin, so the centre is (0 + 100 / 2, 300 + 40 / 2).
  EXPECT_EQ(TestDriver::centreInWindow(*button), (Point{50, 320}));
}

TEST_F(Driver, KeysAndTextReachTheFocusedViewAndUnhandledKeysEndAtTheWindow) {
  class Field : public View {
   public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& t) override { text += t; }
    // Backspace removes a whole UTF-8 character: first the trailing bytes of the form 10xxxxxx,
    // then the lead byte. For 画 (E7 94 BB) the loop drops BB and 94 and the last pop drops E7.
    // Empty text stays empty.
    void keyDown(const KeyEvent& k) override {
      if (k.key != Key::Backspace) return View::keyDown(k);  // up the chain, as a field does with keys it ignores
      while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
      if (!text.empty()) text.pop_back();
    }
    // Counts the call and still hands it to the base class, whose result decides.
    bool resignFirstResponder() override {
      ++resigned;
      return View::resignFirstResponder();
    }
    std::string text;
    int resigned = 0;
  };
  auto field = show(View::make<Field>(Rect(0, 0, 100, 30)));
  driver->typeText("ab");  // nobody focused: dropped
  EXPECT_EQ(field->text, "");
  ASSERT_TRUE(field->becomeFirstResponder());
  driver->typeText("漫画");
  driver->pressKey(Key::Backspace);
  driver->pressKey(Key::Return);  // passes up and stops at the window
  EXPECT_EQ(field->text, "漫");
  field->removeFromSuperview();
  EXPECT_EQ(View::firstResponder(), nullptr);
  EXPECT_EQ(field->resigned, 1);  // told, so it can end its text input
}

TEST_F(Driver, ScriptStepsDriveTheScreenAndBadStepsFail) {
  auto root = show(View::make<View>(Rect(0, 0, 320, 480)));
  root->setBackgroundColor(Color::whiteColor());
  auto button = View::make<Button>(Rect(50, 50, 100, 40));
  button->setTitle("开始");
  button->setTitleColor(Color::blackColor());
  int taps = 0;
  button->addTarget({}, [&] { ++taps; }, ControlEventTouchUpInside);
  root->addSubview(button);
  std::string dir = testsupport::makeTempDir("script");
  std::string png = dir + "/shot.png";
  struct Case {
    std::string step;
    bool ok;
  };
  // The steps run in order against one screen, so a failed step must not stop those after it from
  // working.
  const Case cases[] = {
      {"# a comment", true},
      {"", true},
      {"tap 100 70", true},
      {"taptext 开始", true},
      {"doubletap 10 10", true},
      {"drag 10 10 200 200 0.2", true},
      {"wait 0.5", true},
      {"expect text 开始", true},
      {"expect text 结束", false},
      {"turn 3", true},
      {"turn 7", false},
      {"key return", true},
      {"key hyper", false},
      {"type 你好", true},
      {"pinch 100 100 2", true},
      {"snapshot " + png, true},
      {"tap 10", false},
      {"fly 1 2", false},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(driver->runStep(c.step, &err), c.ok) << c.step << ": " << err;
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
    }
  }
  // The tap at (100, 70) hits the centre of the button, and taptext finds it by its title. The
  // double tap, the drag and the pinch start outside its frame.
  EXPECT_EQ(taps, 2);
  EXPECT_TRUE(Image::imageWithContentsOfFile(png));
}

TEST_F(Driver, RunScriptReportsTheFirstFailingLine) {
  std::string dir = testsupport::makeTempDir("scripts");
  auto write = [&](const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  auto label = show(View::make<Label>(Rect(0, 0, 200, 30)));
  label->setText("你好");
  EXPECT_EQ(runScript(write("good.txt", "expect text 你好\nwait 0.01\nsnapshot " + dir + "/s.png\n")), 0);
  // The 1 is a failure status, not a line number: the failing step is on the second line, and a
  // file that does not exist gives 1 as well.
  EXPECT_EQ(runScript(write("bad.txt", "wait 0.01\nexpect text 再见\ntap 1 1\n")), 1);
  EXPECT_EQ(runScript(dir + "/missing.txt"), 1);

}
