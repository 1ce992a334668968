// A fixture for the toolkit's tests: the test dialogs are the resource module
// while a test runs, and no message is left queued for the next test.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/osys_win32.h"
#include "toolkitdialogs.h"

namespace toolkit {

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = LoadTestDialogs();
    ASSERT_NE(nullptr, dialogs_) << "wintest.dll is not beside the test program";
    saved_ = OSYS::GetResourceModule();
    OSYS::SetResourceModule(dialogs_);
  }
  void TearDown() override {
    Pump();
    OSYS::SetResourceModule(saved_);
  }

  // Handles every message queued for this thread.
  static void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  HMODULE dialogs_ = nullptr;

 private:
  HMODULE saved_ = nullptr;
};

// Clicks a button the way the mouse does, queued for the next message loop.
inline void PostClick(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Presses a button of the first dialog that this thread shows (owned by owner, or
// any with owner nullptr), from another thread; gives up when it is destroyed.
class ANSWERER {
 public:
  ANSWERER(HWND owner, int button, DWORD thread = GetCurrentThreadId()) : thread_([this, owner, button, thread] {
    for (int tries = 0; tries < 600 && !done_; ++tries) {
      SEARCH search{owner, nullptr};
      EnumThreadWindows(thread, Find, reinterpret_cast<LPARAM>(&search));
      if (search.Found) {
        PostMessageA(search.Found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        answered_ = true;
        return;
      }
      Sleep(50);
    }
  }) {}
  ~ANSWERER() {
    done_ = true;
    thread_.join();
  }
  bool Answered() const { return answered_; }

 private:
  struct SEARCH {
    HWND Owner;
    HWND Found;
  };
  static BOOL CALLBACK Find(HWND window, LPARAM data) {
    SEARCH* search = reinterpret_cast<SEARCH*>(data);
    char name[64] = {0};
    GetClassNameA(window, name, sizeof(name));
    if (!IsWindowVisible(window) || std::string(name) != "#32770") return TRUE;
    if (search->Owner && GetWindow(window, GW_OWNER) != search->Owner) return TRUE;
    search->Found = window;
    return FALSE;
  }
  std::atomic<bool> done_{false};
  std::atomic<bool> answered_{false};
  std::thread thread_;
};

}  // namespace toolkit
