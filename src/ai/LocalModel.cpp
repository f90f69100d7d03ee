#include "ai/LocalModel.h"

#include "ai/LocalServerModel.h"

LocalModel& LocalModel::system() { return LocalServerModel::system(); }
