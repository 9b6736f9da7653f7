#include "components/FadeWorks.h"

#include <algorithm>

#include "platform/framework/Controls.h"
#include "platform/framework/Properties.h"
#include "platform/framework/Timer.h"

CORVATEL_COMPONENT_CLASS_IMPL(TFadeWorks, TComponent)

namespace {

using SetLayeredFn = BOOL (*)(HWND, COLORREF, BYTE, DWORD);
using GetLayeredFn = BOOL (*)(HWND, COLORREF*, BYTE*, DWORD*);

// Shared by every instance and looked up again by each construction.
HMODULE gUser32 = 0;
SetLayeredFn gSetLayered = nullptr;
GetLayeredFn gGetLayered = nullptr;

}  // namespace

TFadeWorks::TFadeWorks(TComponent* owner) : TComponent(owner) {
  if (auto* control = dynamic_cast<TWinControl*>(owner)) ownerWindow_ = control->Handle();
  // The functions are looked up before the window is taken: without the setter the window
  // must not become layered, since nothing could ever give it an opacity to show with.
  gUser32 = GetModuleHandleA("user32.dll");
  if (!gUser32) {
    gUser32 = LoadLibraryA("user32.dll");
    loadedUser32_ = gUser32;
  }
  gSetLayered = nullptr;
  gGetLayered = nullptr;
  if (gUser32) {
    gSetLayered = reinterpret_cast<SetLayeredFn>(GetProcAddress(gUser32, "SetLayeredWindowAttributes"));
    gGetLayered = reinterpret_cast<GetLayeredFn>(GetProcAddress(gUser32, "GetLayeredWindowAttributes"));
  }
  notSupported_ = gSetLayered == nullptr;
  queryAvailable_ = gGetLayered != nullptr;
  constructing_ = true;
  SetWindowHandle(ownerWindow_);
  constructing_ = false;
  timer_ = std::make_unique<TTimer>(nullptr);
  timer_->SetEnabled(false);
  timer_->SetInterval(1);
}

TFadeWorks::~TFadeWorks() {
  timer_.reset();
  if (loadedUser32_) FreeLibrary(loadedUser32_);
}

void TFadeWorks::ApplyAlpha(BYTE value) {
  if (notSupported_ || constructing_ || !gSetLayered) return;
  if (gSetLayered(windowHandle_, 0, value, LWA_ALPHA)) applied_ = true;
}

BYTE TFadeWorks::ReadAlpha() {
  BYTE alpha = 0;
  DWORD flags = 0;
  // A window whose opacity was never set cannot answer; the stored value stands in.
  if (!gGetLayered || !gGetLayered(windowHandle_, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA))
    return static_cast<BYTE>(opacity_ / 100);
  return alpha;
}

BYTE TFadeWorks::BlendValue() {
  if (queryAvailable_ && !notSupported_) return ReadAlpha();
  return static_cast<BYTE>(opacity_ / 100);
}

void TFadeWorks::SetBlendValue(BYTE value) {
  if (notSupported_) return;
  if (applied_ && value * 100 == opacity_) return;
  // Unlike ApplyAlpha, this also acts while the component is being constructed.
  if (gSetLayered && gSetLayered(windowHandle_, 0, value, LWA_ALPHA)) applied_ = true;
  opacity_ = static_cast<uint16_t>(value * 100);
}

void TFadeWorks::SetWindowHandle(HWND value) {
  if (!IsWindow(value) || value == windowHandle_) return;
  windowHandle_ = value;
  if (!notSupported_) SetWindowLongA(value, GWL_EXSTYLE, GetWindowLongA(value, GWL_EXSTYLE) | WS_EX_LAYERED);
  applied_ = false;
  opacity_ = 25500;
  ApplyAlpha(255);
}

void TFadeWorks::FadeIn(BYTE target) {
  if (notSupported_) {
    FireFadeInEnd();
    return;
  }
  StartFade(steps_, target);
}

void TFadeWorks::StartFade(uint16_t steps, BYTE target) {
  if (notSupported_) return;
  target_ = target;
  ApplyAlpha(0);
  opacity_ = 0;
  // At least one hundredth a tick, so that every fade reaches its target.
  increment_ = std::max<int32_t>(1, target * 100 / std::max<uint16_t>(steps, 1));
  timer_->OnTimer = [this](TObject* sender) { FadeTimer(sender); };
  timer_->SetEnabled(true);
}

void TFadeWorks::FadeTimer(TObject*) {
  if ((opacity_ + increment_) / 100 < target_) {
    opacity_ = static_cast<uint16_t>(opacity_ + increment_);
    ApplyAlpha(static_cast<BYTE>(opacity_ / 100));
    return;
  }
  ApplyAlpha(target_);
  timer_->SetEnabled(false);
  opacity_ = static_cast<uint16_t>(target_ * 100);
  FireFadeInEnd();
}

void TFadeWorks::FireFadeInEnd() {
  if (OnFadeInEnd)
    OnFadeInEnd(this);
  else if (OnFadeEnd)
    OnFadeEnd(this);
}

void FadeWorksInitialization() {
  Published<TFadeWorks>()
      .Integer("BlendValue", &TFadeWorks::SetBlendValue)
      .Integer("Steps", &TFadeWorks::SetSteps)
      .Integer("WindowHandle", &TFadeWorks::SetWindowHandle)
      .Event("OnFadeEnd", &TFadeWorks::OnFadeEnd)
      .Event("OnFadeInEnd", &TFadeWorks::OnFadeInEnd)
      .Event("OnFadeOutEnd", &TFadeWorks::OnFadeOutEnd);
  RegisterComponentClass<TFadeWorks>();
}

void FadeWorksFinalization() {}
