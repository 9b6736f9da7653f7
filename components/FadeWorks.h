#pragma once
// Controls the opacity of one top-level window through the layered-window attributes,
// and fades it in: from 0 to a target in Steps equal steps, one a tick of its own timer.
// The layered-window functions are looked up in user32.dll at run time; without the
// setter nothing changes and a fade ends at once with its end event.

#include <cstdint>
#include <memory>

#include "platform/framework/Component.h"
#include "platform/framework/Graphics.h"
#include "platform/winapi/Windows.h"

class TTimer;

class TFadeWorks : public TComponent {
  CORVATEL_CLASS(TFadeWorks, TComponent)
 public:
  explicit TFadeWorks(TComponent* owner);
  ~TFadeWorks() override;

  // 0 transparent, 255 opaque. The window's own value when it can be asked, else the
  // value last stored.
  BYTE BlendValue();
  void SetBlendValue(BYTE value);
  // Ticks of a fade; 0 is taken as 1.
  uint16_t Steps() const { return steps_; }
  void SetSteps(uint16_t value) { steps_ = value == 0 ? 1 : value; }
  // The controlled window; the owner's window after construction. Any other window is
  // made layered and fully opaque; 0, a dead window or the current one change nothing.
  HWND WindowHandle() const { return windowHandle_; }
  void SetWindowHandle(HWND value);

  // Fades the window in from 0 to `target`; a running fade starts over.
  void FadeIn(BYTE target);

  // Fired when a fade ends, if OnFadeInEnd is not assigned.
  TNotifyEvent OnFadeEnd;
  // Fired when a fade-in ends; before OnFadeEnd.
  TNotifyEvent OnFadeInEnd;
  // Nothing fires it: there is no fade-out.
  TNotifyEvent OnFadeOutEnd;

 protected:
  void ApplyAlpha(BYTE value);
  BYTE ReadAlpha();
  void StartFade(uint16_t steps, BYTE target);
  void FadeTimer(TObject* sender);

 private:
  void FireFadeInEnd();

  // In hundredths of an opacity unit, so that the steps of a fade do not lose their
  // fractions.
  uint16_t opacity_ = 25500;
  int32_t increment_ = 0;
  bool queryAvailable_ = false;
  BYTE target_ = 255;
  HWND ownerWindow_ = 0;
  HWND windowHandle_ = 0;
  bool constructing_ = false;
  bool notSupported_ = false;
  uint16_t steps_ = 20;
  std::unique_ptr<TTimer> timer_;
  // A layered window shows nothing until its opacity is first set, whatever the stored
  // value says; until then no value counts as the current one.
  bool applied_ = false;
  // user32.dll when it had to be loaded: released again with the component.
  HMODULE loadedUser32_ = 0;
};

// Publishes the component's properties and makes it creatable from form descriptions.
void FadeWorksInitialization();
void FadeWorksFinalization();
