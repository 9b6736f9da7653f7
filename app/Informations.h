#pragma once
// The details dialog: a thumbnail of the preview's picture and the seven details the main
// window stored for it. Shown modally, centred on the main window; a right click anywhere
// closes it.

#include "platform/framework/Forms.h"

class TImageAdapter;
class TLabel;
class TPanel;
class TPopupMenu;
class TTitlebar;

class TInformationForm : public TForm {
  CORVATEL_CLASS(TInformationForm, TForm)
 public:
  explicit TInformationForm(TComponent* owner);
  ~TInformationForm() override;

  // Handlers bound by the description.
  void FormShow(TObject* sender);
  void PopupMenu1Popup(TObject* sender);

  // The components of the description: the thumbnail, then each row's caption and value.
  TPanel* Panel4 = nullptr;
  TImageAdapter* ImageAdapter1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TLabel* Label5 = nullptr;   // "Nom"
  TLabel* Label1 = nullptr;
  TLabel* Label3 = nullptr;   // "Répertoire"
  TLabel* Label15 = nullptr;
  TLabel* Label6 = nullptr;   // "Format"
  TLabel* Label2 = nullptr;
  TLabel* Label13 = nullptr;  // "Date de modification"
  TLabel* Label14 = nullptr;
  TLabel* Label8 = nullptr;   // "Largeur"
  TLabel* Label4 = nullptr;
  TLabel* Label9 = nullptr;   // "Hauteur"
  TLabel* Label11 = nullptr;
  TLabel* Label10 = nullptr;  // "Taille"
  TLabel* Label12 = nullptr;
  TTitlebar* Titlebar1 = nullptr;
};

extern TInformationForm* InformationForm;
