// Personal server creation.
#include "client/serverhelper.h"

ServerHelper::ServerHelper(Error*) { }
ServerHelper::~ServerHelper() = default;
int ServerHelper::Exists(ClientUser*, Error*) { return 0; }
int ServerHelper::InitLocalServer(ClientUser*, Error*) { return 0; }
void ServerHelper::SetCaseFlag(const StrPtr*, Error*) { }
void ServerHelper::SetDefaultStream(const StrPtr*, Error*) { }
void ServerHelper::SetTrans(int, int, int, int) { }
int ServerHelper::GetTrans(int&, int&, int&, int&) { return 0; }
void ServerHelper::InputData(StrBuf*, Error*) { }
void ServerHelper::OutputError(const char*) { }
void ServerHelper::OutputInfo(char, const char*) { }
void ServerHelper::OutputText(const char*, int) { }
ClientProgress* ServerHelper::CreateProgress(int) { return nullptr; }
int ServerHelper::ProgressIndicator() { return 0; }
void ServerHelper::SetQuiet() { }
bool ServerHelper::SafeValue(const StrPtr&, int) { return true; }
void ServerHelper::RunLabel(Client*, const char*, const char*, int, const char* const*, ClientUser*)
{
}
void ServerHelper::InitClient(Client*, int, Error*) { }
