#pragma once
// Every record of the command interface.
#include "installer/records/enums.h"
#include "installer/records/environment_records.h"
#include "installer/records/folder_records.h"
#include "installer/records/install_records.h"
#include "installer/records/installer_settings.h"
#include "installer/records/launcher_records.h"
#include "installer/records/mode_records.h"
#include "installer/records/system_records.h"
#include "installer/records/transfer_checkpoint.h"
