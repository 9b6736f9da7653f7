#include "app/Programme.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "app/ImageAdapter.h"
#include "app/Informations.h"
#include "app/Zooms.h"
#include "components/FadeWorks.h"
#include "components/GPanel.h"
#include "components/HHComp.h"
#include "components/Magnetic.h"
#include "components/TitleBar.h"
#include "components/VisualStylesControls.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/FileCtrl.h"
#include "platform/framework/Menus.h"
#include "platform/framework/ScrollBox.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/Timer.h"
#include "platform/packs/FlatSpinEdit.h"
#include "platform/packs/MenuStyler.h"
#include "platform/packs/ShadeButton.h"
#include "platform/packs/UrlLabel.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"

TPrincipalForm* PrincipalForm = nullptr;

CORVATEL_COMPONENT_CLASS_IMPL(TPrincipalForm, TForm)

namespace {

const TBindings& PrincipalBindings() {
  using F = TPrincipalForm;
  static const TBindings bindings = [] {
    TBindings b;
    b.Bind("GPanel", &F::GPanel)
        .Bind("Image4", &F::Image4)
        .Bind("ScrollBox1", &F::ScrollBox1)
        .Bind("ImageAdapter1", &F::ImageAdapter1)
        .Bind("Panel1", &F::Panel1)
        .Bind("ImageAdapter2", &F::ImageAdapter2)
        .Bind("Panel2", &F::Panel2)
        .Bind("RadioButton1", &F::RadioButton1)
        .Bind("RadioButton2", &F::RadioButton2)
        .Bind("RadioButton3", &F::RadioButton3)
        .Bind("GPanel2", &F::GPanel2)
        .Bind("Panel3", &F::Panel3)
        .Bind("Label1", &F::Label1)
        .Bind("Coeff", &F::Coeff)
        .Bind("Panel4", &F::Panel4)
        .Bind("RadioButton4", &F::RadioButton4)
        .Bind("RadioButton5", &F::RadioButton5)
        .Bind("RadioButton6", &F::RadioButton6)
        .Bind("RadioButton7", &F::RadioButton7)
        .Bind("RadioButton8", &F::RadioButton8)
        .Bind("RadioButton9", &F::RadioButton9)
        .Bind("RadioButton10", &F::RadioButton10)
        .Bind("RadioButton11", &F::RadioButton11)
        .Bind("RadioButton12", &F::RadioButton12)
        .Bind("RadioButton13", &F::RadioButton13)
        .Bind("RadioButton14", &F::RadioButton14)
        .Bind("RadioButton15", &F::RadioButton15)
        .Bind("GPanel1", &F::GPanel1)
        .Bind("DriveComboBox1", &F::DriveComboBox1)
        .Bind("DirectoryListBox1", &F::DirectoryListBox1)
        .Bind("FileListBox1", &F::FileListBox1)
        .Bind("ShadeButton5", &F::ShadeButton5)
        .Bind("ShadeButton2", &F::ShadeButton2)
        .Bind("ShadeButton3", &F::ShadeButton3)
        .Bind("ShadeButton4", &F::ShadeButton4)
        .Bind("ShadeButton1", &F::ShadeButton1)
        .Bind("ShadeButton6", &F::ShadeButton6)
        .Bind("Label15", &F::Label15)
        .Bind("UrlLabel2", &F::UrlLabel2)
        .Bind("ShadePanel1", &F::ShadePanel1)
        .Bind("FileEdit", &F::FileEdit)
        .Bind("LabelRepertoire", &F::LabelRepertoire)
        .Bind("LabelFormat", &F::LabelFormat)
        .Bind("LabelDate", &F::LabelDate)
        .Bind("LabelLARGEUR", &F::LabelLARGEUR)
        .Bind("LabelHauteur", &F::LabelHauteur)
        .Bind("LabelTAILLE", &F::LabelTAILLE)
        .Bind("Label2", &F::Label2)
        .Bind("Label3", &F::Label3)
        .Bind("Label4", &F::Label4)
        .Bind("Timer1", &F::Timer1)
        .Bind("PopupMenu1", &F::PopupMenu1)
        .Bind("Titlebar1", &F::Titlebar1)
        .Bind("FadeWorks1", &F::FadeWorks1)
        .Bind("HHComp1", &F::HHComp1)
        .Bind("VisualStyles1", &F::VisualStyles1)
        .Bind("MenuStyler2", &F::MenuStyler2)
        .Bind("Magnetic1", &F::Magnetic1);
    b.On("FormCreate", &F::FormCreate)
        .On("DirectoryListBox1Change", &F::DirectoryListBox1Change)
        .On("FormMouseWheel", &F::FormMouseWheel)
        .On("FileListBox1Click", &F::FileListBox1Click)
        .On("ShadeButton1Click", &F::ShadeButton1Click)
        .On("ShadeButton2Click", &F::ShadeButton2Click)
        .On("ShadeButton3Click", &F::ShadeButton3Click)
        .On("ShadeButton4Click", &F::ShadeButton4Click)
        .On("ShadeButton5Click", &F::ShadeButton5Click)
        .On("Quitter2Click", &F::Quitter2Click)
        .On("ImageAdapter1DblClick", &F::ImageAdapter1DblClick)
        .On("ImageAdapter2Click", &F::ImageAdapter2Click)
        .On("ImageAdapter2MouseMove", &F::ImageAdapter2MouseMove)
        .On("Timer1Timer", &F::Timer1Timer)
        .On("RadioButton4Click", &F::RadioButton4Click)
        .On("RadioButton5Click", &F::RadioButton5Click)
        .On("RadioButton6Click", &F::RadioButton6Click)
        .On("RadioButton7Click", &F::RadioButton7Click)
        .On("RadioButton8Click", &F::RadioButton8Click)
        .On("RadioButton9Click", &F::RadioButton9Click)
        .On("RadioButton10Click", &F::RadioButton10Click)
        .On("RadioButton11Click", &F::RadioButton11Click)
        .On("RadioButton12Click", &F::RadioButton12Click)
        .On("RadioButton13Click", &F::RadioButton13Click)
        .On("RadioButton14Click", &F::RadioButton14Click)
        .On("RadioButton15Click", &F::RadioButton15Click);
    return b;
  }();
  return bindings;
}

}  // namespace

TPrincipalForm::TPrincipalForm(TComponent* owner) : TForm(owner) {
  LoadDescription("forms/Programme.form", PrincipalBindings());
}

TPrincipalForm::~TPrincipalForm() {
  // The components go while the form's members are still whole.
  BeginDestroy();
}

// --- Start and the list ------------------------------------------------------------------

void TPrincipalForm::FormCreate(TObject* sender) {
  SetDoubleBuffered(true);
  // The description left the window all but transparent: it fades in while it shows.
  FadeWorks1->FadeIn(255);
  // The list reads its folder when its window is made; make it now so entry 0 exists.
  FileListBox1->HandleNeeded();
  FileListBox1->SetItemIndex(0);
  FileListBox1Click(sender);
  PremierClick(sender);
}

void TPrincipalForm::DirectoryListBox1Change(TObject* sender) { PremierClick(sender); }

void TPrincipalForm::PremierClick(TObject* sender) {
  FileListBox1->SetItemIndex(0);
  FileEdit->SetText("");
  FileListBox1Click(sender);
}

void TPrincipalForm::FormMouseWheel(TObject*, TShiftState, int, POINT, bool& handled) { handled = true; }

// --- The selection step and the detail store ---------------------------------------------

void TPrincipalForm::FileListBox1Click(TObject*) {
  FileEdit->SetText("");
  const std::string path = FileListBox1->FileName();
  TPicture* picture = ImageAdapter1->Picture();
  try {
    picture->SetGraphic(nullptr);
    picture->LoadFromFile(path);
    StoreDetails(path);
  } catch (const EInvalidGraphic&) {
    picture->SetGraphic(nullptr);
    for (TLabel* label : {LabelRepertoire, LabelHauteur, LabelLARGEUR, LabelTAILLE, LabelDate, LabelFormat})
      label->SetCaption("");
  }
}

// The path goes in last: a date that cannot be read leaves it empty, the labels before it
// already those of the new picture.
void TPrincipalForm::StoreDetails(const std::string& path) {
  const TPicture* picture = ImageAdapter1->Picture();
  FileEdit->SetText("");
  LabelRepertoire->SetCaption(ExtractFileDir(path));
  LabelHauteur->SetCaption(IntToStr(picture->Height()) + " pixels");
  LabelLARGEUR->SetCaption(IntToStr(picture->Width()) + " pixels");
  LabelTAILLE->SetCaption(IntToStr(GetPictureFileSize(path)) + " octets");
  LabelFormat->SetCaption(PictureFormatText(path));
  LabelDate->SetCaption(DateToStr(GetPictureFileDate(path)));
  FileEdit->SetText(path);
}

// The entry itself, not a search: a search would read the name as a mask, ignore case and
// could find a neighbour ("A.bmp" for "a.bmp", "xy.bmp" for "x?.bmp").
int64_t GetPictureFileSize(const std::string& path) { return FileSizeOf(path); }

// Any local date a TDateTime holds; the DOS form's 1980 floor is not kept. A file that does
// not open for reading has no date either.
TDateTime GetPictureFileDate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EConvertError(SDateEncodeError);
  ::close(fd);
  TDateTime value = 0;
  if (!FileAgeDateTime(path, value)) throw EConvertError(SDateEncodeError);
  return value;
}

std::string PictureFormatText(const std::string& fileName) {
  static const std::array<std::pair<const char*, const char*>, 11> kFormats = {{
      {".bmp", "Bitmaps"},
      {".emf", "Enhanced Metafiles"},
      {".gif", "Compuserve Graphical"},
      {".jpg", "File Interchange Format"},
      {".pcd", "Kodak Photo CD"},
      {".pcx", "Paintbrush"},
      {".png", "Portable Network Graphics"},
      {".psd", "Adobe Photoshop"},
      {".tga", "Truevision Targa"},
      {".tif", "Tagged Image Files"},
      {".wmf", "Windows Metafiles"},
  }};
  const std::string extension = ExtractFileExt(fileName);
  for (const auto& [ext, text] : kFormats)
    if (SameText(extension, ext)) return text;
  return "";
}

// --- Buttons -----------------------------------------------------------------------------

void TPrincipalForm::ShadeButton2Click(TObject* sender) {
  FileListBox1->Update();
  PremierClick(sender);
}

void TPrincipalForm::ShadeButton3Click(TObject*) {
  const bool formats = Panel4->Visible();
  ShadeButton3->SetCaption(formats ? "Sélectionner" : "Masquer");
  Panel1->SetVisible(formats);
  Panel2->SetVisible(formats);
  Panel3->SetVisible(formats);
  Panel4->SetVisible(!formats);
}

// The format buttons go unchecked with the full mask: a checked one would ignore the
// next click on it, and filtering by that format again would take two clicks.
void TPrincipalForm::ShadeButton4Click(TObject* sender) {
  for (TRadioButton* button : FormatButtons()) button->SetChecked(false);
  FileListBox1->SetMask(kPictureFileMask);
  FileListBox1->SetItemIndex(0);
  FileListBox1Click(sender);
}

std::array<TRadioButton*, 12> TPrincipalForm::FormatButtons() const {
  return {RadioButton4,  RadioButton5,  RadioButton6,  RadioButton7,  RadioButton8,  RadioButton9,
          RadioButton10, RadioButton11, RadioButton12, RadioButton13, RadioButton14, RadioButton15};
}

void TPrincipalForm::FormatButtonClick(TRadioButton* button, const char* mask) {
  if (button->Checked()) FileListBox1->SetMask(mask);
  FileListBox1->SetItemIndex(0);
  FileListBox1Click(button);
}

void TPrincipalForm::RadioButton4Click(TObject*) { FormatButtonClick(RadioButton4, "*.BMP"); }
void TPrincipalForm::RadioButton5Click(TObject*) { FormatButtonClick(RadioButton5, "*.EMF"); }
void TPrincipalForm::RadioButton6Click(TObject*) { FormatButtonClick(RadioButton6, "*.GIF"); }
void TPrincipalForm::RadioButton7Click(TObject*) { FormatButtonClick(RadioButton7, "*.JPG"); }
void TPrincipalForm::RadioButton8Click(TObject*) { FormatButtonClick(RadioButton8, "*.PCD"); }
void TPrincipalForm::RadioButton9Click(TObject*) { FormatButtonClick(RadioButton9, "*.PCX"); }
void TPrincipalForm::RadioButton10Click(TObject*) { FormatButtonClick(RadioButton10, "*.PNG"); }
void TPrincipalForm::RadioButton11Click(TObject*) { FormatButtonClick(RadioButton11, "*.PSD"); }
void TPrincipalForm::RadioButton12Click(TObject*) { FormatButtonClick(RadioButton12, "*.PSP"); }
void TPrincipalForm::RadioButton13Click(TObject*) { FormatButtonClick(RadioButton13, "*.TGA"); }
void TPrincipalForm::RadioButton14Click(TObject*) { FormatButtonClick(RadioButton14, "*.TIF"); }
void TPrincipalForm::RadioButton15Click(TObject*) { FormatButtonClick(RadioButton15, "*.WMF"); }

void TPrincipalForm::Quitter2Click(TObject*) {
  if (MessageDlgCentered(kQuitQuestion, mtConfirmation, mbYesNo) == mrYes) Close();
}

TModalResult TPrincipalForm::MessageDlgCentered(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  std::unique_ptr<TForm> dialog(CreateMessageDialog(text, type, buttons));
  dialog->SetPosition(poOwnerFormCenter);
  return dialog->ShowModal();
}

void TPrincipalForm::ShadeButton1Click(TObject*) { HHComp1->ShowHelp(); }

// --- The slide show ----------------------------------------------------------------------

void TPrincipalForm::ShadeButton5Click(TObject*) {
  if (!ImageAdapter1->Picture()->Graphic()) return;
  Timer1->SetInterval(static_cast<UINT>(Coeff->Value()));
  Timer1->SetEnabled(true);
  ViewForm->ShowModal();
}

// One step of the show. It loads over the previous picture and records the details of
// each picture the preview takes, so that the details dialog describes what it shows. An
// invalid-graphic error blanks the view and the show goes on; other errors are reported
// here, and while that report is open the ticks that come are skipped, so an unattended
// show never piles up reports. "Normal" ends on the last entry also when it could not be
// shown, whatever the error; else the show would wrap and never stop.
void TPrincipalForm::Timer1Timer(TObject*) {
  if (slideReportOpen_) return;
  TPicture* view = ViewForm->ImageAdapter1->Picture();
  const bool ordered = !RadioButton3->Checked();
  const bool stopsAtEnd = ordered && !RadioButton2->Checked();
  auto stopOnLastEntry = [&] {
    const int index = FileListBox1->ItemIndex();
    if (stopsAtEnd && index >= 0 && index == FileListBox1->Count() - 1) Timer1->SetEnabled(false);
  };
  try {
    try {
      if (ordered) {
        FileListBox1->SetItemIndex(FileListBox1->ItemIndex() + 1);
        const std::string path = FileListBox1->FileName();
        ImageAdapter1->Picture()->LoadFromFile(path);
        StoreDetails(path);
        view->LoadFromFile(path);
        if (FileListBox1->ItemIndex() == FileListBox1->Count() - 1) {
          if (RadioButton2->Checked())
            FileListBox1->SetItemIndex(-1);
          else
            Timer1->SetEnabled(false);
        }
      } else {
        const int count = FileListBox1->Count();
        const int i = Random(count);
        const std::string path =
            i < count ? IncludeTrailingPathDelimiter(FileListBox1->Directory()) + FileListBox1->Item(i) : "";
        ImageAdapter1->Picture()->LoadFromFile(path);
        StoreDetails(path);
        FileListBox1->SetItemIndex(i);
        view->LoadFromFile(FileListBox1->FileName());
      }
    } catch (const EInvalidGraphic&) {
      view->SetGraphic(nullptr);
      stopOnLastEntry();
    }
  } catch (...) {
    stopOnLastEntry();
    slideReportOpen_ = true;
    Application->HandleCurrentException(Timer1);
    slideReportOpen_ = false;
  }
}

// --- The details dialog and the colour swatch --------------------------------------------

void TPrincipalForm::ImageAdapter1DblClick(TObject*) {
  if (!ImageAdapter1->Picture()->Graphic()) return;
  InformationForm->SetPosition(poMainFormCenter);
  // The new position rule re-creates the dialog's window, caption bar included.
  InformationForm->Titlebar1->SetVisible(false);
  InformationForm->ShowModal();
}

// The three readings always describe one pixel: the swatch does not change between them.
void TPrincipalForm::ImageAdapter2MouseMove(TObject*, TShiftState, int x, int y) {
  Label2->SetCaption(IntToStr(GetRValue(static_cast<COLORREF>(ImageAdapter2->BitmapCanvas()->Pixel(x, y)))));
  Label3->SetCaption(IntToStr(GetGValue(static_cast<COLORREF>(ImageAdapter2->BitmapCanvas()->Pixel(x, y)))));
  Label4->SetCaption(IntToStr(GetBValue(static_cast<COLORREF>(ImageAdapter2->BitmapCanvas()->Pixel(x, y)))));
}

// The click takes the pixel under the pointer at the click itself: a pointer that rested
// on the swatch when the window appeared has made no move, and the store would still hold
// its design texts, which are no numbers.
void TPrincipalForm::ImageAdapter2Click(TObject*) {
  const DWORD at = GetMessagePos();
  const POINT p = ImageAdapter2->ScreenToClient(POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)});
  if (p.x >= 0 && p.y >= 0 && p.x < ImageAdapter2->Width() && p.y < ImageAdapter2->Height())
    ImageAdapter2MouseMove(ImageAdapter2, {}, p.x, p.y);
  const int red = StrToInt(Label2->Caption());
  const int green = StrToInt(Label3->Caption());
  const int blue = StrToInt(Label4->Caption());
  ViewForm->SetColor((red & 0xFF) + (green & 0xFF) * 256 + (blue & 0xFF) * 65536);
}
