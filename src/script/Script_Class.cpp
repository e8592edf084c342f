#include "script/Script_Class.h"

CScript::~CScript() {}
