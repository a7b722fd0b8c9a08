#include "disasm/annotation.h"
