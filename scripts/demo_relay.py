#!/usr/bin/env python3
"""The far end of the demo tunnel: accepts the core's TCP connections on the relay address of
the demo configuration and sends every frame (2-byte big-endian length, then the datagram)
straight back. Keepalive frames (length 0) get no answer."""
import asyncio
import sys


async def serve(reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
    try:
        while True:
            header = await reader.readexactly(2)
            length = int.from_bytes(header, "big")
            payload = await reader.readexactly(length) if length else b""
            if length:
                writer.write(header + payload)
                await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        writer.close()


async def main(host: str, port: int) -> None:
    server = await asyncio.start_server(serve, host, port)
    print(f"demo relay on {host}:{port}", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main(sys.argv[1], int(sys.argv[2])))
    except KeyboardInterrupt:
        pass
