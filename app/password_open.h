#pragma once
// Opening a database that may carry a password. The engine tries the component's password first;
// when the file refuses it, the person is asked through the engine's password prompt. A password
// the person typed that the file refuses too gives the engine's message in the exception display,
// and the prompt asks again, for as long as the person answers OK.

namespace qvx {
class TQVXDatabase;
}

namespace app {

class TPrompts;

// The engine's native error of a refused password.
inline constexpr int kWrongPasswordError = 30445;

// Opens database. False when the person cancelled the password prompt: the component is then
// closed and keeps the password it had before. Every other failure passes on. The component's
// OnPassword handler is used for the call and left empty afterwards.
bool OpenAskingPassword(qvx::TQVXDatabase& database, TPrompts& prompts);

}  // namespace app
