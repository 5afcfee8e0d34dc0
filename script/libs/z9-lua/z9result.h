// What one command of a Lua client object produced: output items as Lua
// values, error and warning texts, message objects and tracking lines,
// kept until the next command; and the message object scripts see as
// Z9.Message.
#pragma once

#include "script/bind/reference.h"
#include "support/error.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Z9Lua {

// A copy of one Error, shared by the results and every Lua object that
// shows it.
class Z9Error {
public:
    explicit Z9Error(const Error& e);

    // The unique code (subsystem and sub-code) of the first message.
    int GetId() const;
    int GetGeneric() const { return err.GetGeneric(); }
    int GetSeverity() const { return err.GetSeverity(); }
    std::string GetText() const;
    // "[Gen:<generic>/Sev:<severity>]: " and the text.
    std::string Inspect() const;

    // Registers the class as field "Message" of the table at ns.
    static void doBindings(lua_State* L, int ns);

private:
    Error err;
};

class Z9Result {
public:
    void Reset();

    // The text as a Lua string made in L.
    void AddOutput(lua_State* L, std::string_view text);
    void AddOutput(lbind::reference value);
    // Sorted by severity: below E_WARN to the output, E_WARN to the
    // warnings, above to the errors; a message object in every case.
    void AddMessage(Error* e, lua_State* L);
    void AddTrack(std::string_view text);
    void DeleteTrack() { track.clear(); }

    int ErrorCount() const { return static_cast<int>(errors.size()); }
    int WarningCount() const { return static_cast<int>(warnings.size()); }

    // Each pushes a new array (keys 1 to n) onto L.
    void GetOutput(lua_State* L) const;
    void GetErrors(lua_State* L) const;
    void GetWarnings(lua_State* L) const;
    void GetMessages(lua_State* L) const;
    void GetTrack(lua_State* L) const;

private:
    std::vector<lbind::reference> output;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::vector<std::shared_ptr<Z9Error>> messages;
    std::vector<std::string> track;
};

} // namespace Z9Lua
