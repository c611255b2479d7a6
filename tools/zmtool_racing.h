// What the racing subcommands of zmtool share: the start-up of the object
// system with the racing model over a disc root, and reading script files
// with one line on stderr for a file that cannot be used.
#pragma once

#include <string>

class CMAVOKel;

// The platform, the memory system and the object system with every class
// the program registers, the disc rooted at root.
void ZmToolRacingStartUp(const std::string& root);
// A readable file, else one line on stderr ("zmtool WHAT: ...").
bool ZmToolCheckScriptFile(const char* what, const char* file);
// Reads a script file (a path below the disc root) into the parent; false
// after one line on stderr when it cannot be opened.
bool ZmToolReadScript(const char* what, const std::string& name, CMAVOKel* parent, const char* file);
// The name a host file is read under from the disc root "/": its absolute
// path, as its script errors name it.
std::string ZmToolDiscName(const char* file);
