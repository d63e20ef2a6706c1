#include "Build_Project.h"
