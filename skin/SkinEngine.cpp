#include "SkinEngine.h"

void InitSkin() {}
