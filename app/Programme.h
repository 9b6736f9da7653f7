#pragma once
// The main window: drive, folder and file lists, the preview, the format filter, the
// slide-show settings and the hidden store of the shown picture's details.

#include <array>
#include <cstdint>
#include <string>

#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/DateUtils.h"

class TDirectoryListBox;
class TDriveComboBox;
class TEdit;
class TFadeWorks;
class TFileListBox;
class TFlatIntSpinEdit;
class TGPanel;
class THHComp;
class TImage;
class TImageAdapter;
class TLabel;
class TMagnetic;
class TMenuStyler;
class TPanel;
class TPopupMenu;
class TRadioButton;
class TScrollBox;
class TShadeButton;
class TShadePanel;
class TTimer;
class TTitlebar;
class TUrlLabel;
class TVisualStyles;

class TPrincipalForm : public TForm {
  CORVATEL_CLASS(TPrincipalForm, TForm)
 public:
  explicit TPrincipalForm(TComponent* owner);
  ~TPrincipalForm() override;

  // The standard message dialog, owned by the application and centred on this window;
  // freed on every way out. Returns the modal result.
  TModalResult MessageDlgCentered(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

  // Handlers bound by the description.
  void FormCreate(TObject* sender);
  void DirectoryListBox1Change(TObject* sender);
  void FormMouseWheel(TObject* sender, TShiftState shift, int wheelDelta, POINT mousePos, bool& handled);
  void PremierClick(TObject* sender);
  void FileListBox1Click(TObject* sender);
  void ShadeButton1Click(TObject* sender);
  void ShadeButton2Click(TObject* sender);
  void ShadeButton3Click(TObject* sender);
  void ShadeButton4Click(TObject* sender);
  void ShadeButton5Click(TObject* sender);
  void Quitter2Click(TObject* sender);
  void ImageAdapter1DblClick(TObject* sender);
  void ImageAdapter2Click(TObject* sender);
  void ImageAdapter2MouseMove(TObject* sender, TShiftState shift, int x, int y);
  void Timer1Timer(TObject* sender);
  void RadioButton4Click(TObject* sender);
  void RadioButton5Click(TObject* sender);
  void RadioButton6Click(TObject* sender);
  void RadioButton7Click(TObject* sender);
  void RadioButton8Click(TObject* sender);
  void RadioButton9Click(TObject* sender);
  void RadioButton10Click(TObject* sender);
  void RadioButton11Click(TObject* sender);
  void RadioButton12Click(TObject* sender);
  void RadioButton13Click(TObject* sender);
  void RadioButton14Click(TObject* sender);
  void RadioButton15Click(TObject* sender);

  // The components of the description.
  TGPanel* GPanel = nullptr;
  TImage* Image4 = nullptr;
  TScrollBox* ScrollBox1 = nullptr;
  TImageAdapter* ImageAdapter1 = nullptr;
  TPanel* Panel1 = nullptr;
  TImageAdapter* ImageAdapter2 = nullptr;
  TPanel* Panel2 = nullptr;
  TRadioButton* RadioButton1 = nullptr;
  TRadioButton* RadioButton2 = nullptr;
  TRadioButton* RadioButton3 = nullptr;
  TGPanel* GPanel2 = nullptr;
  TPanel* Panel3 = nullptr;
  TLabel* Label1 = nullptr;
  TFlatIntSpinEdit* Coeff = nullptr;
  TPanel* Panel4 = nullptr;
  TRadioButton* RadioButton4 = nullptr;
  TRadioButton* RadioButton5 = nullptr;
  TRadioButton* RadioButton6 = nullptr;
  TRadioButton* RadioButton7 = nullptr;
  TRadioButton* RadioButton8 = nullptr;
  TRadioButton* RadioButton9 = nullptr;
  TRadioButton* RadioButton10 = nullptr;
  TRadioButton* RadioButton11 = nullptr;
  TRadioButton* RadioButton12 = nullptr;
  TRadioButton* RadioButton13 = nullptr;
  TRadioButton* RadioButton14 = nullptr;
  TRadioButton* RadioButton15 = nullptr;
  TGPanel* GPanel1 = nullptr;
  TDriveComboBox* DriveComboBox1 = nullptr;
  TDirectoryListBox* DirectoryListBox1 = nullptr;
  TFileListBox* FileListBox1 = nullptr;
  TShadeButton* ShadeButton5 = nullptr;
  TShadeButton* ShadeButton2 = nullptr;
  TShadeButton* ShadeButton3 = nullptr;
  TShadeButton* ShadeButton4 = nullptr;
  TShadeButton* ShadeButton1 = nullptr;
  TShadeButton* ShadeButton6 = nullptr;
  TLabel* Label15 = nullptr;
  TUrlLabel* UrlLabel2 = nullptr;
  // The detail store and the swatch store, never visible.
  TShadePanel* ShadePanel1 = nullptr;
  TEdit* FileEdit = nullptr;
  TLabel* LabelRepertoire = nullptr;
  TLabel* LabelFormat = nullptr;
  TLabel* LabelDate = nullptr;
  TLabel* LabelLARGEUR = nullptr;
  TLabel* LabelHauteur = nullptr;
  TLabel* LabelTAILLE = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TTimer* Timer1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TTitlebar* Titlebar1 = nullptr;
  TFadeWorks* FadeWorks1 = nullptr;
  THHComp* HHComp1 = nullptr;
  TVisualStyles* VisualStyles1 = nullptr;
  TMenuStyler* MenuStyler2 = nullptr;
  TMagnetic* Magnetic1 = nullptr;

 private:
  // True while the default error report of a slide-show step is open.
  bool slideReportOpen_ = false;
  // Records the details of the picture the preview holds, loaded from `path`.
  void StoreDetails(const std::string& path);
  // RadioButton4 to RadioButton15, in their order.
  std::array<TRadioButton*, 12> FormatButtons() const;
  // One format button: when checked, filter the list by `mask`; then load the first entry.
  void FormatButtonClick(TRadioButton* button, const char* mask);
};

extern TPrincipalForm* PrincipalForm;

// The full mask of the file list: every kind of picture the viewer lists.
inline constexpr const char* kPictureFileMask =
    "*.BMP;*.EMF;*.GIF;*.JPG;*.PCD;*.PCX;*.PNG;*.PSD;*.PSP;*.TGA;*.TIF;*.WMF";
// The question of the quit confirmation: 53 characters, ten blanks at the end.
inline constexpr const char* kQuitQuestion = "Voulez-vous vraiment quitter le programme ?          ";

// The size of a file in bytes, 0 when a search for it finds nothing.
int64_t GetPictureFileSize(const std::string& path);
// The local last-write date of a file; EConvertError "Argument incorrect pour
// l'encodage de date" when the file cannot be opened or its time read.
TDateTime GetPictureFileDate(const std::string& path);
// The format text for a file name's extension, without regard to case; "" outside the
// list's kinds.
std::string PictureFormatText(const std::string& fileName);
