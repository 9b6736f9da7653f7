/*
 * Fixed French wording for errors about components, forms and form descriptions, held as
 * printf-style templates with %s where a name goes. The number and order of the placeholders form
 * a contract with whatever formats them, so a reworded message must keep both.
 */
#pragma once
// Messages of the component model, the forms and the description reader, in French.

inline constexpr const char* SDuplicateName = "Un composant nommé %s existe déjà";
inline constexpr const char* SInvalidName = "« %s » n'est pas un nom de composant correct";
inline constexpr const char* SClassNotFound = "Classe %s introuvable";
inline constexpr const char* SUnknownProperty = "Propriété %s inexistante";
inline constexpr const char* SInvalidPropertyValue = "Valeur incorrecte pour la propriété %s";
inline constexpr const char* SMethodNotFound = "Méthode %s introuvable";
// Takes two names, the method first and then the event; with both being strings, a swapped pair
// would still format and just read wrongly.
inline constexpr const char* SWrongHandlerType = "La méthode %s ne convient pas à l'événement %s";
inline constexpr const char* SComponentNotFound = "Composant %s introuvable";
// Same pattern as above: component first, property second.
inline constexpr const char* SWrongComponentClass = "Le composant %s ne convient pas à la propriété %s";
inline constexpr const char* SExpected = "%s attendu";
inline constexpr const char* SResourceNotFound = "Ressource %s introuvable";
inline constexpr const char* SWrongRootClass = "La description est celle d'un %s";
inline constexpr const char* SParentRequired = "Le contrôle %s ne peut pas être placé dans %s";
inline constexpr const char* SFieldNotFound = "Le composant %s manque à la description";
inline constexpr const char* SControlParentSetToSelf = "Un contrôle ne peut pas être son propre parent";
inline constexpr const char* SCannotShowModal = "Impossible de rendre modale une fiche visible";
inline constexpr const char* SCannotFocus = "Impossible de focaliser une fenêtre désactivée ou invisible";
inline constexpr const char* SErrorReportCaption = "Erreur";
