/*
 * Destroying a script deletes its CCode and nothing else it points to.
 */
#include "script/Script_Class.h"

#include "code/Code_Main.h"

CScript::~CScript() { delete m_code; }
