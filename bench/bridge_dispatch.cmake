qv_add_bench(bridge_dispatch LIBS qv_webshell simdjson::simdjson)
