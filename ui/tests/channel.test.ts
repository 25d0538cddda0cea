import { describe, expect, it, vi } from 'vitest';
import { Channel, listenThroughShell } from '../src/shell/channel';

describe('Channel', () => {
  it('routes answers to their calls by id and drops unknown or repeated ids', async () => {
    const channel = new Channel();
    const a = channel.open<number>();
    const b = channel.open<number>();
    channel.deliver({ id: b.id, ok: false, error: 'nope' });
    channel.deliver({ id: a.id, ok: true, value: 7 });
    channel.deliver({ id: a.id, ok: true, value: 8 });
    channel.deliver({ id: 999, ok: true, value: 1 });
    await expect(a.answer).resolves.toBe(7);
    await expect(b.answer).rejects.toBe('nope');
  });

  it('gives null for an ok answer without a value', async () => {
    const channel = new Channel();
    const call = channel.open();
    channel.deliver({ id: call.id, ok: true });
    await expect(call.answer).resolves.toBeNull();
  });

  it('tells the shell about the first listener and the last one leaving', async () => {
    const channel = new Channel();
    const invoke = vi.fn().mockResolvedValue(null);
    const seen: unknown[] = [];
    const off1 = await listenThroughShell(channel, invoke, 'x', (p) => seen.push(['a', p]));
    const off2 = await listenThroughShell(channel, invoke, 'x', (p) => seen.push(['b', p]));
    channel.deliver({ event: 'x', payload: 1 });
    off1();
    off1();
    channel.deliver({ event: 'x', payload: 2 });
    off2();
    channel.deliver({ event: 'x', payload: 3 });
    expect(seen).toEqual([
      ['a', 1],
      ['b', 1],
      ['b', 2],
    ]);
    expect(invoke.mock.calls).toEqual([
      ['plugin:event|listen', { event: 'x' }],
      ['plugin:event|unlisten', { event: 'x' }],
    ]);
  });

  it('keeps other listeners running when one throws', async () => {
    const channel = new Channel();
    const invoke = vi.fn().mockResolvedValue(null);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const got = vi.fn();
    await listenThroughShell(channel, invoke, 'x', () => {
      throw new Error('boom');
    });
    await listenThroughShell(channel, invoke, 'x', got);
    channel.deliver({ event: 'x', payload: 5 });
    expect(got).toHaveBeenCalledWith(5);
  });

  it('removes the listener again when the shell refuses the subscription', async () => {
    const channel = new Channel();
    const invoke = vi.fn().mockRejectedValue('not allowed');
    const got = vi.fn();
    await expect(listenThroughShell(channel, invoke, 'x', got)).rejects.toBe('not allowed');
    channel.deliver({ event: 'x', payload: 1 });
    expect(got).not.toHaveBeenCalled();
  });
});
