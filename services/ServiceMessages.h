#pragma once

// Every service message record with its coding, and the service names.
#include "GenerationMessages.h"
#include "ModelMessages.h"
#include "PageMessages.h"
#include "ServiceName.h"
#include "MessageCoding.h"
