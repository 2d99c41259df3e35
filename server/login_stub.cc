/*
 * Both entry points return kLoginGoOn without using the socket or sending anything.
 */
#include "server/login.h"
LoginResult loginserver(Socket, const char*, int) { return kLoginGoOn; }
LoginResult setclientmode(Socket, int) { return kLoginGoOn; }
