/*
 * Gives each test its own screen with the form and control layers initialised on it, plus helpers
 * that build a form in code or fill one from a text description.
 */
#pragma once
// The window components on the headless screen (1024 × 768, taskbar along the bottom).

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/framework/FormReader.h"
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/screen/HeadlessScreen.h"

class ComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_unique<HeadlessScreen>(1024, 768);
    FormsInitialization();
    StdCtrlsInitialization();
  }
  void TearDown() override {
    // Forms are finalised while the screen still exists; the built-in modules are reset last.
    FormsFinalization();
    screen.reset();
    ResetBuiltinModules();
  }
  TForm* NewForm(TFormBorderStyle border, int left, int top, int width, int height) {
    auto* form = new TForm(Application);
    form->SetBorderStyle(border);
    form->SetBounds(left, top, width, height);
    return form;
  }
  // Reads a description into `form`, components registered by the test.
  static void Read(TForm* form, std::string_view text) {
    // With empty bindings and a callback that always returns false, the test supplies no handlers
    // or named values to the description.
    ReadDescription(form, text, "test.form", TBindings{},
                    [](const std::string&, const void*&, int64_t&) { return false; });
  }

  std::unique_ptr<HeadlessScreen> screen;
};
