qv_add_bench(photo_save LIBS qv_plugins OpenSSL::Crypto PNG::PNG JPEG::JPEG)
