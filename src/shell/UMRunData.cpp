#include "shell/UMRunData.h"
