/*
 * Ties the start and end of every listed module to one ordered table. StartProgram takes that
 * table, appends the caller's units, runs the initializations and only then uses Application to
 * create the three forms. StopProgram takes no list: FinalizeUnits unwinds what InitializeUnits
 * was given, after which the global form pointers are cleared.
 */
#include "app/Units.h"

#include "app/ImageAdapter.h"
#include "app/Informations.h"
#include "app/Programme.h"
#include "app/Zooms.h"
#include "components/FadeWorks.h"
#include "components/GPanel.h"
#include "components/HHComp.h"
#include "components/Magnetic.h"
#include "components/TitleBar.h"
#include "components/VisualStylesApi.h"
#include "components/VisualStylesControls.h"
#include "formats/png/PngCodec.h"
#include "formats/raster/RasterFormats.h"
#include "platform/framework/FileCtrl.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Jpeg.h"
#include "platform/framework/StdCtrls.h"
#include "platform/packs/GifPack.h"
#include "platform/packs/Packs.h"

// Position in this list is the start order, and shutdown runs it backwards, so an entry has to
// stand below whatever its initialization relies on.
std::vector<TUnit> ProgramUnits() {
  return {
      {"Forms", FormsInitialization, FormsFinalization},
      {"StdCtrls", StdCtrlsInitialization, StdCtrlsFinalization},
      {"FileCtrl", FileCtrlInitialization, FileCtrlFinalization},
      {"Packs", PacksInitialization, PacksFinalization},
      {"GifPack", GifPackInitialization, GifPackFinalization},
      {"PngCodec", PngCodecInitialization, PngCodecFinalization},
      {"Jpeg", JpegInitialization, JpegFinalization},
      {"RasterFormats", RegisterGraphicClasses, UnregisterGraphicClasses},
      {"Magnetic", MagneticInitialization, MagneticFinalization},
      {"FadeWorks", FadeWorksInitialization, FadeWorksFinalization},
      {"TitleBar", TitleBarInitialization, TitleBarFinalization},
      {"GPanel", GPanelInitialization, GPanelFinalization},
      {"HHComp", HHCompInitialization, HHCompFinalization},
      {"VisualStylesApi", VisualStylesApiInitialization, VisualStylesApiFinalization},
      {"VisualStylesControls", VisualStylesControlsInitialization, VisualStylesControlsFinalization},
      {"ImageAdapter", ImageAdapterInitialization, ImageAdapterFinalization},
  };
}

void StartProgram(const std::vector<TUnit>& extraUnits) {
  std::vector<TUnit> units = ProgramUnits();
  units.insert(units.end(), extraUnits.begin(), extraUnits.end());
  InitializeUnits(units);
  Application->Initialize();
  Application->SetTitle(kApplicationTitle);
  // The view's handlers reach through PrincipalForm without a null check, so the main form is
  // created before the view.
  Application->CreateForm(PrincipalForm);
  Application->CreateForm(ViewForm);
  Application->CreateForm(InformationForm);
}

void StopProgram() {
  // The windows are destroyed in here; the assignments below only drop the stale addresses and
  // free nothing.
  FinalizeUnits();
  PrincipalForm = nullptr;
  ViewForm = nullptr;
  InformationForm = nullptr;
}
