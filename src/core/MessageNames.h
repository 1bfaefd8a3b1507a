#pragma once

// The names of the messages and of the endpoints that register one, so that a message can be
// followed from its sender to its receiver by name. Who sends what to whom:
// docs/ARCHITECTURE.md.

namespace msg {

// Endpoints reached by name (msg::sendByName); the others are posted to directly.
namespace endpoints {
inline constexpr char MainWin[] = "MainWin";            // the main window
inline constexpr char DialogExport[] = "DialogExport";  // the job runner (dialog or command line)
inline constexpr char TabAudioCD[] = "TabAudioCD";      // the CD page
inline constexpr char Player[] = "Player";              // the player panel
}  // namespace endpoints

namespace names {
// To "MainWin", from any page thread.
inline constexpr char SET_STATUS[] = "SET_STATUS";
inline constexpr char SET_WAIT[] = "SET_WAIT";
inline constexpr char SET_ROW[] = "SET_ROW";
// To "DialogExport" from its workers and the transcoders; OVERWRITE_FILE is also the reply.
inline constexpr char SET_FILE_PROGRESS[] = "SET_FILE_PROGRESS";
inline constexpr char OVERWRITE_FILE[] = "OVERWRITE_FILE";
inline constexpr char FILE_COMPLETED[] = "FILE_COMPLETED";
inline constexpr char ERROR[] = "ERROR";
inline constexpr char WARNING[] = "WARNING";  // a converted file lacks something, not counted
inline constexpr char END_THREAD[] = "END_THREAD";
// From the job runner to the endpoint that opened the job.
inline constexpr char END_CONVERSION[] = "END_CONVERSION";
// To the CD page from its own thread.
inline constexpr char SET_COMBO_ITEM[] = "SET_COMBO_ITEM";
inline constexpr char END_LOAD_LIST_DEVICE[] = "END_LOAD_LIST_DEVICE";
inline constexpr char SET_CD_INFO[] = "SET_CD_INFO";
inline constexpr char SET_COVER[] = "SET_COVER";
// From the pending command-line arguments to the selected page.
inline constexpr char COMMAND_LINE[] = "COMMAND_LINE";
// From the playback engine to the player that plays.
inline constexpr char EndStreem[] = "EndStreem";
inline constexpr char READ_ERROR[] = "READ_ERROR";
}  // namespace names

}  // namespace msg
