#pragma once
// The program's errors. Each kind is one type carrying the exact message that
// the window's error box and the renderer show. Stages never catch them: what
// a stage wrote before the error stays written.
//
// Every error the project throws derives from Erreur, those of the stages here
// and those of the layers around them (a refused file, a command line, a
// folder that cannot be written) beside the code that throws them, so that
// one catch takes any of them and none is mistaken for a library's.
#include <stdexcept>
#include <string>

namespace sm {

class Erreur : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RangeError : public Erreur {
public:
    RangeError() : Erreur("Range check error") {}
};

class IntOverflowError : public Erreur {
public:
    IntOverflowError() : Erreur("Integer overflow") {}
};

class InvalidOpError : public Erreur {
public:
    InvalidOpError() : Erreur("Invalid floating point operation") {}
};

class ZeroDivideError : public Erreur {
public:
    ZeroDivideError() : Erreur("Floating point division by zero") {}
};

class FloatOverflowError : public Erreur {
public:
    FloatOverflowError() : Erreur("Floating point overflow") {}
};

// Failures of the table layer (missing file, corrupt table, unknown field):
// the message says what is wrong and names the file or the field.
class DatabaseError : public Erreur {
public:
    using Erreur::Erreur;
};

}  // namespace sm
