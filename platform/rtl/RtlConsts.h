/*
 * Holds the message texts as inline constants, so that several source files can include them and
 * share one definition, with %s and %d standing for arguments taken in order.
 */
#pragma once
// The run-time library's and framework's messages, in French.

inline constexpr const char* SReadError = "Erreur de lecture du flux";
// Raised for a short write and also when a file cannot be resized.
inline constexpr const char* SWriteError = "Erreur d'écriture du flux";
inline constexpr const char* SFOpenError = "Impossible d'ouvrir le fichier %s";
inline constexpr const char* SFCreateError = "Impossible de créer le fichier %s";
inline constexpr const char* SInvalidInteger = "'%s' n'est pas une valeur entière correcte";
// Serves invalid times of day as well as invalid dates.
inline constexpr const char* SDateEncodeError = "Argument incorrect pour l'encodage de date";
// Takes the source's class name first, or "nil" for a null source, then the destination's.
inline constexpr const char* SAssignError = "Impossible d'affecter %s à %s";
// The text already has the dot before the extension.
inline constexpr const char* SUnknownExtension = "Extension de fichier image inconnue (.%s)";
inline constexpr const char* SChangeIconSize = "Ne peut modifier une image que si elle contient un bitmap";
inline constexpr const char* SOperationAborted = "Opération abandonnée";
inline constexpr const char* SInvalidCast = "Transtypage de classe incorrect";
inline constexpr const char* SOutOfMemory = "Mémoire insuffisante";
inline constexpr const char* SOutOfResources = "Ressources système insuffisantes";
inline constexpr const char* SInvalidImage = "Format d'image incorrect";
inline constexpr const char* SInvalidBitmap = "L'image bitmap n'est pas valide";
inline constexpr const char* SInvalidIcon = "L'icône n'est pas valide";
inline constexpr const char* SInvalidMetafile = "Le métafichier n'est pas valide";
inline constexpr const char* SListIndexError = "Index de liste hors limites (%d)";
