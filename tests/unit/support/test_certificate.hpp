// A self-signed certificate for localhost and 127.0.0.1 with its key, good for a hundred years; for tests
// alone.
#pragma once

constexpr const char* TEST_CERTIFICATE =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBmzCCAUGgAwIBAgIUFf26KDGomsepSgof8rgY7pUFN0EwCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTEyMjAyNDE0N1oYDzIxMjYxMDI5\n"
    "MDI0MTQ3WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAARWpO/AZ16sZduGTet1frG+AaMcAfFDw+8I5/U77wjxV8Ll0gkufRrO\n"
    "6/kvfIotRvlhc4aIf1pfRPCtZegOfT7co28wbTAdBgNVHQ4EFgQUp5CFoxQP35gY\n"
    "+80Er5KSKWRp0gEwHwYDVR0jBBgwFoAUp5CFoxQP35gY+80Er5KSKWRp0gEwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARgglsb2NhbGhvc3SHBH8AAAEwCgYIKoZI\n"
    "zj0EAwIDSAAwRQIhAJjNA1p9VfdOpNgZRyCsDddfpF5cyl64uNuBufSv2nliAiBw\n"
    "tj2wJjHkz7jJI7wa8tqn3kiXWz0gax4d44KgxRFdug==\n"
    "-----END CERTIFICATE-----\n";

constexpr const char* TEST_KEY =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgwd2uOmY7TJvmoUoC\n"
    "+Bbb1hZonp3oBUs/j1R7cmnRPcyhRANCAARWpO/AZ16sZduGTet1frG+AaMcAfFD\n"
    "w+8I5/U77wjxV8Ll0gkufRrO6/kvfIotRvlhc4aIf1pfRPCtZegOfT7c\n"
    "-----END PRIVATE KEY-----\n";
