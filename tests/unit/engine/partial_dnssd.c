/* A DNS-SD library that lacks one of the engine's entry points
   (DNSServiceQueryRecord): the engine must not take it. */
int DNSServiceRegister(void) {
    return -1;
}
int DNSServiceRefDeallocate(void) {
    return -1;
}
int DNSServiceBrowse(void) {
    return -1;
}
int DNSServiceRefSockFD(void) {
    return -1;
}
int DNSServiceProcessResult(void) {
    return -1;
}
int DNSServiceResolve(void) {
    return -1;
}
int TXTRecordCreate(void) {
    return -1;
}
int TXTRecordDeallocate(void) {
    return -1;
}
int TXTRecordSetValue(void) {
    return -1;
}
int TXTRecordGetLength(void) {
    return -1;
}
int TXTRecordGetBytesPtr(void) {
    return -1;
}
int TXTRecordGetValuePtr(void) {
    return -1;
}
