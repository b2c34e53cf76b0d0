#include "Platform/Net/HttpClient.h"
